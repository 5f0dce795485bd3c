#pragma once
// The stand-in WebView2 runtime installed in the test prefix the way the
// evergreen runtime installs itself, for the tests that look for it (the
// shell's built-in search, Microsoft's loader, the installed shell): the
// client library (stand_in_webview_loader.cpp built as
// EmbeddedBrowserWebView.dll, with a version resource) in its version folder
// under Microsoft\EdgeWebView\Application in Program Files (x86)
// (machine-wide) or the user's local application data (per user), holding
// EBWebView\x64\EmbeddedBrowserWebView.dll and msedgewebview2.exe, and Edge
// Update's keys naming it (machine-wide in the registry's 32-bit view).
//
// The tests using this own the runtimes installed in the prefix and the
// WebView2 policies: each starts by clearing them, and CTest keeps them from
// running at the same time as the tests that count on no runtime
// (RESOURCE_LOCK).
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <string_view>

namespace tamo::platform::win32::testing {

inline constexpr wchar_t kStable[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t kBeta[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
inline constexpr wchar_t kDev[] = L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
inline constexpr wchar_t kCanary[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
inline constexpr const wchar_t* kChannels[] = {kStable, kBeta, kDev, kCanary};
inline constexpr wchar_t kUpdateKey[] = L"Software\\Microsoft\\EdgeUpdate";
inline constexpr wchar_t kPoliciesKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2";
inline constexpr wchar_t kVersion[] = L"143.0.3650.58";
inline constexpr wchar_t kOldVersion[] = L"85.0.564.40";  // below the minimum, 86.0.616.0

enum class Scope { Machine, User };

std::wstring known_folder(REFKNOWNFOLDERID id);

// Not std::filesystem::exists: under Wine the mingw runtime's stat of a file
// leaves its folder in use, and the folder can then not be removed.
bool present(const std::wstring& path);

void write_file(const std::wstring& path, std::string_view bytes);

// Through the shell, as the other Wine tests do.
void remove_folder(const std::wstring& folder);

HKEY root_of(Scope scope);

void set_string(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value,
                REGSAM view = 0);

void delete_tree(HKEY root, const std::wstring& parent, const std::wstring& key, REGSAM view);

// Where a runtime of this scope lives: the evergreen runtime's layout.
std::wstring application_folder(Scope scope, const wchar_t* product = L"EdgeWebView");

std::wstring client_library_in(const std::wstring& folder);

// The client library (by default the stand-in built with the runtime's
// version, TAMO_STAND_IN_CLIENT) and the browser's program, as a runtime
// folder holds them.
void copy_client_library(const std::wstring& folder, const std::wstring& library = {});

// What the evergreen runtime's installer leaves for one channel: the version
// folder with the client library, Edge Update's Clients key (the version,
// "pv", which Microsoft's guide checks) and its ClientState key (the
// folder, "EBWebView", which loaders read). Machine-wide keys go to the
// 32-bit view, where the 32-bit Edge Update writes them. Returns the folder.
std::wstring install_runtime(Scope scope, const wchar_t* channel, const wchar_t* version,
                             const wchar_t* product = L"EdgeWebView", REGSAM view = KEY_WOW64_32KEY);

std::wstring this_program_name();

// The prefix without any runtime or WebView2 policy, as a fresh machine.
class RuntimeInstalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override;
    void TearDown() override { clear_runtimes(); }

    void clear_runtimes();

    std::wstring fixed_;
};

}  // namespace tamo::platform::win32::testing
