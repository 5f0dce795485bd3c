#pragma once
// The user's temporary folder's entries through the Windows file calls, which
// tell a junction or a symbolic link from a folder (the standard library's
// file-system support here does not).
#include <string>

#include "update/leftover_folders.hpp"

namespace tamo::platform::win32 {

class Win32TempFolderEntries final : public update::TempFolderEntries {
public:
    // `root` as given, or the user's temporary folder when empty.
    explicit Win32TempFolderEntries(std::string root = {});
    Result<std::vector<std::string>> plain_folders() override;
    Status remove_folder(const std::string& name) override;

private:
    Result<std::wstring> root() const;
    std::string root_;
};

}  // namespace tamo::platform::win32
