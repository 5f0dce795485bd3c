#pragma once
// A window's web view on WebView2, the WindowContent of a window when the
// runtime is installed.
//
// WebView2 makes it asynchronously: the browser environment (started or
// joined for the user's profile folder), then the controller inside the
// window. The content is handed out at once and keeps what it is asked
// meanwhile (CallQueue), replaying it once the web view is ready. On the
// way: the settings; the page scripts, installed for every document before
// the first navigation; the IPC protocol's requests (win32_webview_ipc.hpp);
// the message channel; navigation, new-window, address and load reports to
// the window's WebviewHost; file drags taken from the browser
// (win32_drop_target.hpp). A failure before the content is handed out
// (the profile folder, the call that starts the browser) fails make_webview;
// one after it (environment, controller, a setting, the page scripts) goes
// to the window's WebviewHost as webview_failed, with the failing step's
// text, and the content's calls fail from then on.
//
// The host's files, all in tamo_platform_win32 but the last:
//   win32_webview.cpp              making it; the content's calls
//   win32_webview_core.hpp         one web view's state, creation to Close
//   win32_webview_events.cpp       its event handlers, each a report
//   win32_webview_environment.*    the browser's options, language, profile
//   win32_webview_ipc.*            the IPC protocol (WebResourceRequested)
//   win32_drop_target.*            file drags, taken from the browser
//   win32_call_queue.hpp           calls kept until the web view exists
//   win32_com.hpp, win32_com_handler.hpp   COM pointers, handler objects
//   win32_webview2_abi.hpp         our declarations of WebView2's interfaces
//   win32_webview_runtime.*        finding and starting the runtime
//                                  (tamo_os_win32, beside its dialog)
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/page_scripts.hpp"
#include "framework/platform_host.hpp"
#include "framework/window_config.hpp"
#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {

// What the shell's configuration says about every web view it makes.
struct WebviewOptions {
    // The application identifier: the browser profile lives in
    // <local application data>\<identifier>.
    std::string identifier;
    // Handed to the browser process as it is (AdditionalBrowserArguments).
    std::string browser_arguments;
    // Where the environment comes from: null for the loader the runtime
    // check kept (the shell); tests hand in their own.
    wv2::CreateCoreWebView2EnvironmentWithOptionsFunction create_environment = nullptr;
};

// The settings a web view gets, from its window's definition.
struct WebviewSettings {
    bool scripts = true;
    bool web_messages = true;
    bool default_script_dialogs = true;
    bool status_bar = false;
    bool dev_tools = false;
    bool default_context_menus = true;
    bool host_objects = false;
    bool zoom_control = false;
    bool built_in_error_page = true;
    bool password_autosave = false;  // Settings4
    bool general_autofill = false;   // Settings4
    bool pinch_zoom = false;         // Settings5
    bool swipe_navigation = false;   // Settings6
    bool non_client_regions = true;  // Settings9: CSS app-region
};

WebviewSettings webview_settings(const fw::WindowConfig& config);

// The page scripts as the host installs them: one document-creation script
// holding each in list order. WebView2 runs such a script in the top
// document and in every child frame; the scripts hold the invocation key,
// which no frame of another origin embedded in the page may read, so it runs
// only where the window is its own top (`window.top` cannot be redefined,
// and the script runs before any of the document's own).
std::string document_script(const std::vector<fw::PageScript>& scripts);

Result<std::unique_ptr<WindowContent>> make_webview(HWND window, const fw::WindowConfig& config,
                                                    const std::vector<fw::PageScript>& scripts,
                                                    fw::WebviewHost& host, const WebviewOptions& options);

}  // namespace tamo::platform::win32
