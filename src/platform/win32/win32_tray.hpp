#pragma once
// The notification-area icon: a hidden window of its own receives the
// icon's mouse messages and owns the pop-up menu while it is open.
#include <windows.h>

#include <memory>
#include <string>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "framework/platform_host.hpp"
#include "platform/win32/win32_icon.hpp"
#include "platform/win32/win32_menu.hpp"

namespace tamo::platform::win32 {

// The icon's messages arrive as this message to the hidden window, with the
// mouse message in lParam (the classic, version-0 form).
inline constexpr UINT kTrayCallbackMessage = WM_APP + 16;
inline constexpr UINT kTrayIconId = 1;
// The hidden window's class; its title is the tray's id.
inline constexpr wchar_t kTrayWindowClass[] = L"TamoTrayWindow";

class Win32Tray final : public fw::PlatformTray {
public:
    static Result<std::unique_ptr<Win32Tray>> create(const fw::TraySpec& definition, const Win32Menus& menus,
                                                     const fw::HostSink& host);
    // Withdraws the icon and destroys the hidden window.
    ~Win32Tray() override;
    Win32Tray(const Win32Tray&) = delete;
    Win32Tray& operator=(const Win32Tray&) = delete;

private:
    Win32Tray(const fw::TraySpec& definition, const Win32Menus& menus, const fw::HostSink& host);
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void on_icon_message(UINT mouse_message);
    void show_menu();
    Status add_icon();

    fw::TraySpec definition_;
    const Win32Menus& menus_;
    const fw::HostSink& host_;
    HWND window_ = nullptr;
    IconHandle icon_;
    UINT taskbar_created_ = 0;
    bool added_ = false;
};

}  // namespace tamo::platform::win32
