// The shell's process entry on Windows. The window's content needs the
// WebView2 runtime: without it the user is told where to get it, and the
// start fails.
#include <windows.h>

#include <optional>

#include "platform/win32/win32_dll_search.hpp"
#include "platform/win32/win32_runtime_dialog.hpp"
#include "platform/win32/win32_shell.hpp"
#include "platform/win32/win32_webview.hpp"
#include "platform/win32/win32_webview_runtime.hpp"

namespace {

using namespace tamo;

Result<std::unique_ptr<platform::win32::WindowContent>> make_content(
    HWND window, const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts,
    fw::WebviewHost& host, const platform::win32::WebviewOptions& options) {
    // Asked once, when the first window is made; a later window gets the same
    // answer. A second start that hands over never gets here, so it never
    // loads the runtime's loader.
    static const bool runtime_present = platform::win32::webview_runtime_present();
    if (!runtime_present) {
        platform::win32::show_missing_runtime_dialog();
        return fail("Could not find the webview runtime, make sure it is installed");
    }
    // The loader the check asked stays loaded and starts the browser.
    return platform::win32::make_webview(window, config, scripts, host, options);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything loads a library on demand. Should the system refuse,
    // the shell still runs on its default search, which at least looks in
    // the system folder before the current one.
    (void)platform::win32::restrict_dll_search();
    return platform::win32::shell_main(&make_content);
}
