#pragma once
// What the web view host tells WebView2 when it starts the browser: the
// environment options object (ours, handed to the loader), the user's UI
// language, the folder the browser keeps its profile in, and the call that
// starts (or joins) the browser process.
#include <windows.h>

#include <string>

#include "base/result.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {

// "<system text> (HRESULT 0x80004005)".
std::string hresult_text(HRESULT hr);

// The oldest runtime whose behaviour the host is written against.
inline constexpr wchar_t kTargetBrowserVersion[] = L"143.0.3650.58";

struct EnvironmentOptionValues {
    std::wstring browser_arguments;  // AdditionalBrowserArguments, exactly
    std::wstring language;           // Language; empty: the runtime's own choice
    std::wstring target_version = kTargetBrowserVersion;
    bool browser_extensions = false;  // EnvironmentOptions6
};

// A new options object holding `values` (the caller holds its one
// reference). It answers QueryInterface for IUnknown,
// ICoreWebView2EnvironmentOptions and ICoreWebView2EnvironmentOptions6, and
// E_NOINTERFACE for every other options interface, which leaves their
// settings at WebView2's defaults. Every getter returns what was put last,
// strings as new CoTaskMemAlloc copies.
ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values);

// The locale name of the user's default UI language ("ru-RU", or a
// neutral "ru" where the system has only that); empty when the system
// cannot name it, which leaves the choice to the runtime.
std::wstring user_ui_language();

// <local application data>\<identifier>: the browser's profile, per user.
Result<std::wstring> user_data_folder(const std::string& identifier);

// `folder` and each missing parent; the system's error for the first that
// cannot be made, or ERROR_DIRECTORY's when a file holds a folder's name.
Status make_folder_tree(const std::wstring& folder);

// Puts the calling (UI) thread in a single-threaded COM apartment, where
// WebView2's objects must live, for the rest of the thread's life, and
// initialises OLE there (drop targets, win32_drop_target.hpp). One the
// thread is in already is kept; fails when the thread is in the
// multithreaded apartment.
Status enter_ui_apartment();

// `entry` (null: CreateCoreWebView2EnvironmentWithOptions from the loader
// the runtime check kept), with no browser folder (the loader finds the
// installed runtime). The handler reports, later, on this thread's message
// loop; a failure here means it never will.
Status create_environment(wv2::CreateCoreWebView2EnvironmentWithOptionsFunction entry,
                          const std::wstring& user_data, wv2::ICoreWebView2EnvironmentOptions* options,
                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace tamo::platform::win32
