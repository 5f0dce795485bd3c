// The stand-in runtime installed as the evergreen runtime installs itself
// (runtime_installs.hpp).
#include "runtime_installs.hpp"

#include <shellapi.h>

#include <filesystem>
#include <stdexcept>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "throwaway_account.hpp"

namespace tamo::platform::win32::testing {

namespace fs = std::filesystem;

std::wstring known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        throw std::runtime_error("known folder");
    std::wstring out = path;
    CoTaskMemFree(path);
    return out;
}

// Not std::filesystem::exists: under Wine the mingw runtime's stat of a file
// leaves its folder in use, and the folder can then not be removed.
bool present(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void write_file(const std::wstring& path, std::string_view bytes) {
    const KernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// Through the shell, as the other Wine tests do.
void remove_folder(const std::wstring& folder) {
    SHFILEOPSTRUCTW op{};
    const std::wstring from = folder + L'\0';
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

HKEY root_of(Scope scope) {
    return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

void set_string(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value,
                REGSAM view) {
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &raw, nullptr),
              ERROR_SUCCESS)
        << narrow(key);
    const RegistryKey opened(raw);
    ASSERT_EQ(RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void delete_tree(HKEY root, const std::wstring& parent, const std::wstring& key, REGSAM view) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(root, parent.c_str(), 0, KEY_ALL_ACCESS | view, &raw) != ERROR_SUCCESS) return;
    const RegistryKey opened(raw);
    RegDeleteTreeW(opened.get(), key.c_str());
}

// Where a runtime of this scope lives: the evergreen runtime's layout.
std::wstring application_folder(Scope scope, const wchar_t* product) {
    const std::wstring base = scope == Scope::Machine ? known_folder(FOLDERID_ProgramFilesX86)
                                                      : known_folder(FOLDERID_LocalAppData);
    return base + L"\\Microsoft\\" + product + L"\\Application";
}

std::wstring client_library_in(const std::wstring& folder) {
    return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

void copy_client_library(const std::wstring& folder, const std::wstring& library) {
    fs::create_directories(fs::path(folder) / "EBWebView" / "x64");
    ASSERT_TRUE(CopyFileW((library.empty() ? widen(TAMO_STAND_IN_CLIENT) : library).c_str(),
                          client_library_in(folder).c_str(), FALSE))
        << narrow(folder);
    // The browser's program sits in the version folder; the stand-in has none
    // to run, but the layout is the runtime's.
    const KernelHandle placeholder(CreateFileW((folder + L"\\msedgewebview2.exe").c_str(), GENERIC_WRITE, 0,
                                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(placeholder.get(), INVALID_HANDLE_VALUE);
}

// What the evergreen runtime's installer leaves for one channel: the version
// folder with the client library, Edge Update's Clients key (the version,
// "pv", which Microsoft's guide checks) and its ClientState key (the
// folder, "EBWebView", which loaders read). Machine-wide keys go to the
// 32-bit view, where the 32-bit Edge Update writes them. Returns the folder.
std::wstring install_runtime(Scope scope, const wchar_t* channel, const wchar_t* version,
                             const wchar_t* product, REGSAM view) {
    const std::wstring folder = application_folder(scope, product) + L"\\" + version;
    copy_client_library(folder);
    const HKEY root = root_of(scope);
    const std::wstring update = kUpdateKey;
    set_string(root, update + L"\\Clients\\" + channel, L"pv", version, view);
    set_string(root, update + L"\\Clients\\" + channel, L"name", L"Microsoft Edge WebView2 Runtime", view);
    set_string(root, update + L"\\Clients\\" + channel, L"location", application_folder(scope, product),
               view);
    set_string(root, update + L"\\ClientState\\" + channel, L"EBWebView", folder, view);
    return folder;
}

std::wstring this_program_name() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return fs::path(path).filename().wstring();
}

void RuntimeInstalls::SetUp() {
    require_throwaway_account();
    fixed_ = known_folder(FOLDERID_LocalAppData) + L"\\tamo-fixed-runtime";
    clear_runtimes();
}

void RuntimeInstalls::clear_runtimes() {
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
            for (const wchar_t* channel : kChannels) {
                delete_tree(root, std::wstring(kUpdateKey) + L"\\Clients", channel, view);
                delete_tree(root, std::wstring(kUpdateKey) + L"\\ClientState", channel, view);
            }
        }
        RegDeleteTreeW(root, kPoliciesKey);
    }
    for (const Scope scope : {Scope::Machine, Scope::User}) {
        for (const wchar_t* product : {L"EdgeWebView", L"Edge Beta", L"Edge Dev", L"Edge SxS"}) {
            const std::wstring folder = fs::path(application_folder(scope, product)).parent_path().wstring();
            remove_folder(folder);
            ASSERT_FALSE(present(folder)) << narrow(folder);
        }
    }
    remove_folder(fixed_);
    ASSERT_FALSE(present(fixed_));
}

}  // namespace tamo::platform::win32::testing
