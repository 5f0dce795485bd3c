#pragma once
// The user's temporary folder's entries through descriptors (openat and the
// calls beside it): what the start-up sweep of earlier updates' folders sees
// and removes. No path longer than one name is ever handed to the system,
// so no depth of folder makes a path too long, and no link is gone through.
#include <string>

#include "update/leftover_folders.hpp"

namespace tamo::platform::gtk {

class LinuxTempFolderEntries final : public update::TempFolderEntries {
public:
    // `root` as given, or the user's temporary folder (TMPDIR) when empty.
    explicit LinuxTempFolderEntries(std::string root = {});
    Result<std::vector<std::string>> plain_folders() override;
    Status remove_folder(const std::string& name) override;

private:
    std::string root_;
};

}  // namespace tamo::platform::gtk
