#include "platform/gtk/gtk_temp_entries.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/gtk/gtk_os_error.hpp"
#include "platform/gtk/gtk_unique_fd.hpp"

namespace tamo::platform::gtk {
namespace {

// How a folder is removed, whatever its depth.
//
// Walking down a tree and coming back up needs either one open folder per
// level (what a recursive walk holds: a tree 20,000 levels deep takes
// 20,000 descriptors, more than a process may have) or a way back up that
// a writer of the tree cannot redirect. Neither is needed here: the folder
// being removed is flattened instead. Each round takes every entry of the
// folder: a file or link goes (a link as itself, never what it leads to);
// a folder inside is opened (never through a link), its own files and links
// go, its folders are moved up into the folder being removed under a fresh
// name, and it goes once empty. A folder moved up is taken by a later round.
// So at most three folders are open at any time (the temporary folder, the
// folder being removed, one folder inside), nothing below the second level
// is ever touched by name, and every call names one entry relative to an
// open folder. Each round either removes an entry or moves one up a level,
// so the rounds end; an entry that cannot go is left for the next start.

UniqueFd open_folder_in(int parent, const char* name) {
    return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

struct Entry {
    std::string name;
    bool folder;  // a folder itself, not a link to one
};

// Every entry of the open folder but "." and "..", through a descriptor of
// its own (its own read position), closed before this returns.
Result<std::vector<Entry>> entries_of(int folder) {
    UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own) return fail_os(errno);
    DIR* stream = ::fdopendir(own.get());
    if (stream == nullptr) return fail_os(errno);
    own.release();
    std::vector<Entry> out;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            is_folder = ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        out.push_back({name, is_folder});
    }
    ::closedir(stream);
    if (error != 0) return fail_os(error);
    return out;
}

// An open folder that is on `device`: a file system mounted inside a
// leftover folder is not ours to empty.
Status same_device(int folder, dev_t device) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) return fail_os(errno);
    if (!S_ISDIR(info.st_mode) || info.st_dev != device) return fail("not a folder of the same file system");
    return {};
}

// The entry itself, not what it may lead to: unlinkat never follows a link,
// and with AT_REMOVEDIR it removes only an empty folder.
Status unlink_in(int parent, const std::string& name, bool folder) {
    if (::unlinkat(parent, name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) return {};
    return fail_os(errno);
}

class Flattener {
public:
    Flattener(int folder, dev_t device) : folder_(folder), device_(device) {}

    // Removes everything in the folder. Goes on past a failure so that as
    // much as possible goes; gives the first one.
    Status empty() {
        std::set<std::string> stuck;  // entries that could not go this time
        Status first;
        for (;;) {
            auto entries = entries_of(folder_);
            if (!entries) return std::unexpected(entries.error());
            bool tried = false;
            for (const auto& entry : *entries) {
                if (stuck.contains(entry.name)) continue;
                tried = true;
                auto st = entry.folder ? take_folder(entry.name) : unlink_in(folder_, entry.name, false);
                if (!st) {
                    stuck.insert(entry.name);
                    if (first) first = std::move(st);
                }
            }
            if (!tried) return first;
        }
    }

private:
    // A folder directly inside: its files and links go, its folders move up.
    Status take_folder(const std::string& name) {
        Status first;
        {
            const UniqueFd inner = open_folder_in(folder_, name.c_str());
            // Swapped for a link or a file since the listing: taken as such.
            if (!inner && (errno == ELOOP || errno == ENOTDIR)) return unlink_in(folder_, name, false);
            if (!inner) return errno == ENOENT ? Status{} : fail_os(errno);
            if (auto st = same_device(inner.get(), device_); !st) return st;
            auto entries = entries_of(inner.get());
            if (!entries) return std::unexpected(entries.error());
            for (const auto& entry : *entries) {
                auto st = entry.folder ? move_up(inner.get(), entry.name)
                                       : unlink_in(inner.get(), entry.name, false);
                if (!st && first) first = std::move(st);
            }
        }
        if (!first) return first;
        return unlink_in(folder_, name, true);
    }

    // `name` in `inner` becomes an entry of the folder under a fresh name.
    // renameat moves the entry itself (a folder swapped for a link meanwhile
    // moves as a link, and a later round removes it as one).
    Status move_up(int inner, const std::string& name) {
        for (int tries = 0; tries < 64; ++tries) {
            const std::string fresh = "~" + std::to_string(++counter_);
            if (::renameat2(inner, name.c_str(), folder_, fresh.c_str(), RENAME_NOREPLACE) == 0) return {};
            if (errno == EEXIST) continue;
            if (errno != EINVAL && errno != ENOSYS) return errno == ENOENT ? Status{} : fail_os(errno);
            // A file system without RENAME_NOREPLACE: a plain rename may
            // only replace an empty folder, and only one inside the folder
            // being removed anyway.
            struct stat info {};
            if (::fstatat(folder_, fresh.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
            if (::renameat(inner, name.c_str(), folder_, fresh.c_str()) == 0) return {};
            return errno == ENOENT ? Status{} : fail_os(errno);
        }
        return fail("no free name to move a folder up to");
    }

    int folder_;
    dev_t device_;
    unsigned long long counter_ = 0;
};

bool single_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

LinuxTempFolderEntries::LinuxTempFolderEntries(std::string root) : root_(std::move(root)) {}

namespace {

Result<UniqueFd> open_root(const std::string& given) {
    std::string root = given;
    if (root.empty()) {
        std::error_code error;
        root = std::filesystem::temp_directory_path(error).string();
        if (error) return fail_os(error.value());
    }
    // The temporary folder itself is taken as the system names it.
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail_os(errno);
    return fd;
}

}  // namespace

Result<std::vector<std::string>> LinuxTempFolderEntries::plain_folders() {
    auto root = open_root(root_);
    if (!root) return std::unexpected(root.error());
    auto entries = entries_of(root->get());
    if (!entries) return std::unexpected(entries.error());
    std::vector<std::string> names;
    for (auto& entry : *entries) {
        if (entry.folder) names.push_back(std::move(entry.name));
    }
    return names;
}

Status LinuxTempFolderEntries::remove_folder(const std::string& name) {
    if (!single_name(name)) return fail("not a name in the temporary folder: " + name);
    auto root = open_root(root_);
    if (!root) return std::unexpected(root.error());
    struct stat root_info {};
    if (::fstat(root->get(), &root_info) != 0) return fail_os(errno);
    // Asked again, through the descriptor: the entry may have been swapped
    // for a link since it was listed, and a link here is not ours to touch.
    const UniqueFd folder = open_folder_in(root->get(), name.c_str());
    if (!folder) {
        if (errno == ELOOP || errno == ENOTDIR) return fail("not a folder: " + name);
        return fail_os(errno);
    }
    if (auto st = same_device(folder.get(), root_info.st_dev); !st) return fail("not a folder: " + name);
    if (auto st = Flattener(folder.get(), root_info.st_dev).empty(); !st) return st;
    return unlink_in(root->get(), name, true);
}

}  // namespace tamo::platform::gtk
