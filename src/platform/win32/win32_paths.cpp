#include "platform/win32/win32_paths.hpp"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

// The longest path the wide calls can return, with its NUL.
constexpr DWORD kLongestPath = 32768;

// "C:\Temp\" -> "C:\Temp"; a root ("C:\", "\\?\C:\") keeps its separator.
std::wstring without_trailing_separator(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') &&
           path[path.size() - 2] != L':') {
        path.pop_back();
    }
    return path;
}

class CoTaskMemory {
public:
    explicit CoTaskMemory(wchar_t* text) : text_(text) {}
    ~CoTaskMemory() { CoTaskMemFree(text_); }
    CoTaskMemory(const CoTaskMemory&) = delete;
    CoTaskMemory& operator=(const CoTaskMemory&) = delete;

private:
    wchar_t* text_;
};

}  // namespace

Result<std::string> executable_path() {
    // GetModuleFileNameW truncates silently when the buffer is too small:
    // grow it until the answer fits with room to spare.
    for (DWORD size = MAX_PATH;; size *= 2) {
        std::wstring buffer(size, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) return std::unexpected(last_os_error());
        if (length < size && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            return narrow(buffer);
        }
        if (size >= kLongestPath) return std::unexpected(os_error(ERROR_INSUFFICIENT_BUFFER));
    }
}

Result<std::string> executable_folder() {
    auto path = executable_path();
    if (!path) return path;
    const auto slash = path->find_last_of("\\/");
    if (slash == std::string::npos) return std::unexpected(os_error(ERROR_BAD_PATHNAME));
    return narrow(without_trailing_separator(widen(path->substr(0, slash + 1))));
}

Result<std::string> temp_folder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length > buffer.size()) {
        buffer.assign(length, L'\0');
        length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length > buffer.size()) return std::unexpected(last_os_error());
    buffer.resize(length);
    return narrow(without_trailing_separator(std::move(buffer)));
}

Result<std::string> local_app_data() {
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
    const CoTaskMemory owner(path);
    if (FAILED(hr) || path == nullptr) return std::unexpected(os_error(static_cast<std::uint32_t>(hr)));
    return narrow(path);
}

Result<std::string> system_folder() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.assign(length + 1, L'\0');
        length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    if (length == 0 || length >= buffer.size()) return std::unexpected(last_os_error());
    buffer.resize(length);
    return narrow(buffer);
}

std::vector<std::string> command_line_arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return args;
    for (int i = 0; i < count; ++i) args.push_back(narrow(words[i]));
    LocalFree(words);
    return args;
}

std::string current_folder() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring folder(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size) return {};
    folder.resize(length);
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, folder.data(), static_cast<int>(folder.size()),
                            nullptr, 0, nullptr, nullptr) == 0) {
        return {};
    }
    return narrow(folder);
}

}  // namespace tamo::platform::win32
