// Starts the way the shell does up to its web view: asks for the WebView2
// runtime and, when there is none, shows the missing-runtime dialog until the
// user closes it. Exit status 0: present; 3: absent. With the argument
// "check" it only asks and shows nothing.
#include <windows.h>

#include <string_view>

#include "platform/win32/win32_dll_search.hpp"
#include "platform/win32/win32_runtime_dialog.hpp"
#include "platform/win32/win32_webview_runtime.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR arguments, int) {
    (void)tamo::platform::win32::restrict_dll_search();
    if (tamo::platform::win32::webview_runtime_present()) return 0;
    if (std::wstring_view(arguments) != L"check") tamo::platform::win32::show_missing_runtime_dialog();
    return 3;
}
