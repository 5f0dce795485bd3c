#pragma once
// TempFolderEntries on the standard file-system library, for POSIX systems.
// Not for Windows: the library there reads a link as what it leads to, so
// the win32 backend has its own (win32_temp_entries.cpp).
#include <string>

#include "update/leftover_folders.hpp"

namespace tamo::update {

class FsTempFolderEntries final : public TempFolderEntries {
public:
    // `root` as given, or the user's temporary folder (TMPDIR) when empty.
    explicit FsTempFolderEntries(std::string root = {});
    Result<std::vector<std::string>> plain_folders() override;
    Status remove_folder(const std::string& name) override;

private:
    std::string root_;
};

}  // namespace tamo::update
