// The shell as it runs everywhere but in its window's content: the address
// pane stands in for the web view, so the Windows side (window, tray,
// menus, single instance, registry) can be driven under Wine, which has no
// web view runtime.
#include <windows.h>

#include "platform/win32/win32_shell.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return tamo::platform::win32::shell_main([](HWND window, const tamo::fw::WindowConfig& config,
                                      const std::vector<tamo::fw::PageScript>&, tamo::fw::WebviewHost& host,
                                      const tamo::platform::win32::WebviewOptions&) {
        return tamo::platform::win32::make_address_pane(window, config, host);
    });
}
