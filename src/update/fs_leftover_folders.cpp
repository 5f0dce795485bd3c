/*
 * Lists the real folders directly under a root and removes one of them by name. Both methods work
 * out the root anew on each call and share one test for what counts as a folder, so a link is
 * neither listed nor removed. Names travel as UTF-8 without their path.
 */
#include "update/fs_leftover_folders.hpp"

#include "update/fs_text.hpp"

#include <filesystem>
#include <system_error>

namespace tamo::update {
namespace {

namespace fs = std::filesystem;

using fs_text::from_utf8;
using fs_text::to_utf8;

Error os_error(const std::error_code& code) { return Error{fs_text::os_error(code)}; }

bool plain_folder(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the entry itself: a link to a folder has the type of a link and
    // fails here, as does an entry that is missing or unreadable.
    return fs::symlink_status(path, error).type() == fs::file_type::directory && !error;
}

}  // namespace

FsTempFolderEntries::FsTempFolderEntries(std::string root) : root_(std::move(root)) {}

Result<std::vector<std::string>> FsTempFolderEntries::plain_folders() {
    std::error_code error;
    fs::path root = root_.empty() ? fs::temp_directory_path(error) : from_utf8(root_);
    if (error) return std::unexpected(os_error(error));
    std::vector<std::string> names;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (plain_folder(it->path())) names.push_back(to_utf8(it->path().filename()));
    }
    // A failed increment also ends the loop, so the error is looked at once more here; a partly
    // read list is dropped rather than returned.
    if (error) return std::unexpected(os_error(error));
    return names;
}

Status FsTempFolderEntries::remove_folder(const std::string& name) {
    std::error_code error;
    fs::path root = root_.empty() ? fs::temp_directory_path(error) : from_utf8(root_);
    if (error) return std::unexpected(os_error(error));
    const fs::path folder = root / from_utf8(name);
    // Asked again right before: the entry may have been swapped for a link.
    // remove_all itself removes links inside as links.
    if (!plain_folder(folder)) return fail("not a folder: " + to_utf8(folder));
    fs::remove_all(folder, error);
    if (error) return std::unexpected(os_error(error));
    return {};
}

}  // namespace tamo::update
