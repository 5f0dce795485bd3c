#include "platform/win32/win32_temp_entries.hpp"

#include <functional>

#include <windows.h>

#include "platform/win32/win32_error.hpp"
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

// Removes a plain folder's content, then the folder. A link inside goes as
// a link (RemoveDirectoryW and DeleteFileW on a reparse point act on the
// point itself). Goes on past a failure so that as much as possible goes;
// gives the first one.
Status remove_tree(const std::wstring& folder) {
    Status first;
    const auto keep_first = [&first](Status status) {
        if (first && !status) first = std::move(status);
    };
    const auto failed = [] { return Status(std::unexpected(last_os_error())); };
    keep_first(each_entry(folder, [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring path = folder + L"\\" + entry.cFileName;
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                                              : DeleteFileW(path.c_str());
            if (!removed) keep_first(failed());
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            keep_first(remove_tree(path));
        } else {
            if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
                SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
            }
            if (!DeleteFileW(path.c_str())) keep_first(failed());
        }
    }));
    if (!RemoveDirectoryW(folder.c_str())) keep_first(failed());
    return first;
}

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
    const std::wstring path = *folder + L"\\" + widen(name);
    // Asked again right before: the entry may have been swapped for a link.
    if (!plain_folder(GetFileAttributesW(path.c_str()))) return fail("not a folder: " + narrow(path));
    return remove_tree(path);
}

}  // namespace tamo::platform::win32
