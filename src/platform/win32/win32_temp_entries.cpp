#include "platform/win32/win32_temp_entries.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

// A directory search, closed with FindClose.
class Search {
public:
    explicit Search(const std::wstring& folder)
        : handle_(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch,
                                   nullptr, 0)) {}
    ~Search() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    const WIN32_FIND_DATAW& entry() const { return data_; }
    bool next() { return FindNextFileW(handle_, &data_) != 0; }

private:
    WIN32_FIND_DATAW data_{};
    HANDLE handle_;
};

bool dot_entry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// A folder of its own: a reparse point (junction, symbolic link, mount
// point) is an entry that leads elsewhere, whatever else it says it is.
bool plain_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Calls `visit` for every entry of `folder` but "." and ".."; the search's
// error when it ends early.
Status each_entry(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    Search search(folder);
    if (!search.opened()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return {};
        return std::unexpected(os_error(code));
    }
    do {
        if (!dot_entry(search.entry().cFileName)) visit(search.entry());
    } while (search.next());
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) return std::unexpected(os_error(code));
    return {};
}

// --- Removal through handles -------------------------------------------------
//
// A folder is removed through handles, never by path, and never through a
// link. The race this closes: between listing a folder and removing what
// the listing named, anyone who may write in the folder (the user's
// temporary folder is the user's, and an update's folder in it is too) can
// swap an entry for a junction or symbolic link to somewhere else. A sweep
// that then opened "the folder" by its path would follow the link and
// delete what it leads to. Here each entry is opened relative to the handle
// of the folder it was listed in (that folder cannot be swapped out from
// under the handle), with FILE_OPEN_REPARSE_POINT (a link opens as itself),
// and what the handle shows is checked before anything is done: a link is
// deleted as a link; a folder or file is only worked on when it is still
// the one the listing named (same file id, same volume), else it is left.
// Deleting is a delete-on-close disposition on that same handle.

// One entry as the listing by handle gave it.
struct Listed {
    std::wstring name;
    DWORD attributes;
    std::int64_t id;
};

// Every entry of the open folder `folder` but "." and "..".
Result<std::vector<Listed>> listing(HANDLE folder) {
    std::vector<Listed> out;
    std::vector<std::uint64_t> buffer(8192);  // 64 KiB, aligned for the records
    const auto size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), size)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NO_MORE_FILES) return out;
            return std::unexpected(os_error(code));
        }
        kind = FileIdBothDirectoryInfo;
        const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!dot_entry(name.c_str()))
                out.push_back({std::move(name), entry->FileAttributes, entry->FileId.QuadPart});
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

// `name` in the open folder `folder`, opened relative to that handle, as
// itself when it is a link, with leave to delete it. The empty name opens
// `folder` itself again.
Result<KernelHandle> open_in(HANDLE folder, const std::wstring& name) {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const NTSTATUS status = NtCreateFile(
        &opened, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
        &object, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status)) return std::unexpected(os_error(RtlNtStatusToDosError(status)));
    return KernelHandle(opened);
}

std::int64_t file_id(const BY_HANDLE_FILE_INFORMATION& info) {
    return static_cast<std::int64_t>((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

// Gone when the handle closes (the system's delete-on-close).
Status delete_on_close(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        return std::unexpected(last_os_error());
    }
    return {};
}

// What a listed entry of `parent` is, opened through its own handle.
enum class Kind { Link, Folder, File };

struct Opened {
    KernelHandle handle;
    Kind kind;
    DWORD attributes;
};

// `listed` in `parent`, opened as itself and checked against the listing.
Result<Opened> open_listed(HANDLE parent, DWORD volume, const Listed& listed) {
    auto entry = open_in(parent, listed.name);
    if (!entry) return std::unexpected(entry.error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry->get(), &info)) return std::unexpected(last_os_error());
    const bool listed_link = (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool opened_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The link itself: deleting or moving it leaves what it leads to alone.
    if (opened_link) return Opened{std::move(*entry), Kind::Link, info.dwFileAttributes};
    // Listed as a link but opened as something else: the open went through
    // it (a file system that cannot open a link as itself). Never worked on.
    if (listed_link) return fail("a link that cannot be opened as itself is left: " + narrow(listed.name));
    if (info.dwVolumeSerialNumber != volume || file_id(info) != listed.id) {
        return fail("changed while being removed, left: " + narrow(listed.name));
    }
    const Kind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
    return Opened{std::move(*entry), kind, info.dwFileAttributes};
}

// A link or a file, gone when its handle closes; a read-only file loses
// the attribute first (delete-on-close refuses it otherwise).
Status delete_entry(const Opened& entry) {
    if (entry.kind == Kind::File && (entry.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FILE_BASIC_INFO basic{};  // zero times: unchanged
        basic.FileAttributes = entry.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(entry.handle.get(), FileBasicInfo, &basic, sizeof basic)) {
            return std::unexpected(last_os_error());
        }
    }
    return delete_on_close(entry.handle.get());
}

// The system's FILE_RENAME_INFORMATION (not in the headers this builds
// with): the new name is relative to root_directory when that is set.
struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG name_length;  // in bytes
    WCHAR name[1];
};

// How a folder is removed, whatever its depth.
//
// Walking down a tree and back up needs one open folder per level (what a
// recursive walk holds, on a stack that a tree a few thousand levels deep
// overflows) or a way back up by path (which a path's length limit stops
// and a junction swapped in redirects). Neither is needed here: the folder
// being removed is flattened instead. Each round takes every entry of the
// folder: a file or link goes (a link as itself); a folder inside is opened
// through its handle, its own files and links go, its folders are moved up
// into the folder being removed under a fresh name (a rename relative to
// that folder's handle), and it goes once empty. A folder moved up is taken
// by a later round. So at most four handles are open at any time (the
// temporary folder, the folder being removed, one folder inside, one entry
// of it), nothing below the second level is touched, the stack stays flat,
// and every open names one entry relative to an open handle. Each round
// removes an entry or moves one up a level, so the rounds end; an entry
// that cannot go is left for the next start.
class Flattener {
public:
    Flattener(HANDLE folder, DWORD volume) : folder_(folder), volume_(volume) {}

    // Removes everything in the folder. Goes on past a failure so that as
    // much as possible goes; gives the first one.
    //
    // Every name is taken at most once: an entry that failed, or that is
    // listed again after it was taken (so its removal did not happen), is
    // left for the next start. Names moved up are fresh, and each move
    // takes a folder out of the tree one level up, so a round that changes
    // nothing lists only names already seen and the rounds end.
    Status empty() {
        std::set<std::wstring> seen;  // taken (or tried) this time
        Status first;
        for (;;) {
            auto entries = fresh_listing();
            if (!entries) return std::unexpected(entries.error());
            bool tried = false;
            for (const auto& listed : *entries) {
                if (!seen.insert(listed.name).second) {
                    if (!removed_.contains(listed.name)) continue;  // failed before, already said
                    removed_.erase(listed.name);
                    if (first) first = fail("still there after its removal, left: " + narrow(listed.name));
                    continue;
                }
                tried = true;
                if (auto st = take(listed); !st) {
                    if (first) first = std::move(st);
                } else {
                    removed_.insert(listed.name);
                }
            }
            if (!tried) return first;
        }
    }

private:
    Status take(const Listed& listed) {
        auto entry = open_listed(folder_, volume_, listed);
        if (!entry) return std::unexpected(entry.error());
        if (entry->kind != Kind::Folder) return delete_entry(*entry);
        auto inside = listing(entry->handle.get());
        if (!inside) return std::unexpected(inside.error());
        Status first;
        for (const auto& child : *inside) {
            auto st = [&]() -> Status {
                auto opened = open_listed(entry->handle.get(), volume_, child);
                if (!opened) return std::unexpected(opened.error());
                if (opened->kind == Kind::Folder) return move_up(opened->handle.get());
                return delete_entry(*opened);
            }();
            if (!st && first) first = std::move(st);
        }
        if (!first) return first;
        return delete_on_close(entry->handle.get());
    }

    // The open folder becomes an entry of the folder being removed: a
    // rename of the handle (the folder itself, whatever now has its old
    // name) to a name relative to the handle of the folder being removed
    // (never a path, which a link swapped in on the way could redirect).
    // Asked of the system directly: Wine's documented wrapper turns the new
    // name into a full path of the current folder, which a rename relative
    // to a handle refuses as an invalid parameter.
    Status move_up(HANDLE folder) {
        for (int tries = 0; tries < 64; ++tries) {
            const std::wstring fresh = L"~" + std::to_wstring(++counter_);
            const std::size_t bytes = fresh.size() * sizeof(wchar_t);
            std::vector<std::uint64_t> buffer((sizeof(RenameInformation) + bytes) / sizeof(std::uint64_t) +
                                              1);
            auto* rename = reinterpret_cast<RenameInformation*>(buffer.data());
            rename->replace_if_exists = FALSE;
            rename->root_directory = folder_;
            rename->name_length = static_cast<ULONG>(bytes);
            std::copy(fresh.begin(), fresh.end(), rename->name);
            IO_STATUS_BLOCK io{};
            const NTSTATUS status = NtSetInformationFile(
                folder, &io, rename, static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)),
                FileRenameInformation);
            if (NT_SUCCESS(status)) return {};
            const DWORD code = RtlNtStatusToDosError(status);
            if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
                return std::unexpected(os_error(code));
        }
        return fail("no free name to move a folder up to");
    }

    // The folder's entries as they are now. Through a handle of its own
    // each time: a handle's listing may be read once and then served from
    // what was read (Wine's does so, even when asked to start over), which
    // would never show the folders moved up nor drop the ones removed.
    Result<std::vector<Listed>> fresh_listing() {
        auto again = open_in(folder_, L"");
        if (!again) return std::unexpected(again.error());
        return listing(again->get());
    }

    HANDLE folder_;
    DWORD volume_;
    std::set<std::wstring> removed_;  // taken without an error
    unsigned long long counter_ = 0;
};

}  // namespace

Win32TempFolderEntries::Win32TempFolderEntries(std::string root) : root_(std::move(root)) {}

Result<std::wstring> Win32TempFolderEntries::root() const {
    if (!root_.empty()) return widen(root_);
    auto temp = temp_folder();
    if (!temp) return std::unexpected(temp.error());
    return widen(*temp);
}

Result<std::vector<std::string>> Win32TempFolderEntries::plain_folders() {
    auto folder = root();
    if (!folder) return std::unexpected(folder.error());
    std::vector<std::string> names;
    auto listed = each_entry(*folder, [&names](const WIN32_FIND_DATAW& entry) {
        if (plain_folder(entry.dwFileAttributes)) names.push_back(narrow(entry.cFileName));
    });
    if (!listed) return std::unexpected(listed.error());
    return names;
}

Status Win32TempFolderEntries::remove_folder(const std::string& name) {
    auto folder = root();
    if (!folder) return std::unexpected(folder.error());
    // The temporary folder itself is taken as the system names it.
    HANDLE opened = CreateFileW(folder->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
    const KernelHandle top(opened);
    BY_HANDLE_FILE_INFORMATION root_info{};
    if (!GetFileInformationByHandle(top.get(), &root_info)) return std::unexpected(last_os_error());
    // Asked again, through the handle: the entry may have been swapped for
    // a link since it was listed, and a link here is not ours to touch.
    const std::wstring wide = widen(name);
    auto entry = open_in(top.get(), wide);
    if (!entry) return std::unexpected(entry.error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry->get(), &info)) return std::unexpected(last_os_error());
    if (!plain_folder(info.dwFileAttributes) ||
        !plain_folder(GetFileAttributesW((*folder + L"\\" + wide).c_str())) ||
        info.dwVolumeSerialNumber != root_info.dwVolumeSerialNumber) {
        return fail("not a folder: " + narrow(*folder + L"\\" + wide));
    }
    if (auto st = Flattener(entry->get(), info.dwVolumeSerialNumber).empty(); !st) return st;
    return delete_on_close(entry->get());
}

}  // namespace tamo::platform::win32
