/*
 * Puts one icon in the notification area and turns the shell's mouse messages for it into events
 * for the host and, where a menu is named, into a pop-up menu. create() loads the image, makes the
 * window and adds the icon in turn; after that window_proc receives what the shell sends and hands
 * mouse messages to on_icon_message, which tells the host before show_menu runs. The window and
 * kTrayIconId together identify the icon to the shell, so the window has to outlive it. Messages
 * arrive on the thread that called create(), which must run a message loop.
 */
#include "platform/win32/win32_tray.hpp"

#include <shellapi.h>

#include <algorithm>

#include "framework/firewall.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

// A second tray in the same process finds the class already registered, which counts as success.
Status register_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;  // each window switches to its own once it is ready
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected(last_os_error());
    }
    return {};
}

// NIM_ADD and NIM_DELETE must name the same pair of window and id, so both start from this.
NOTIFYICONDATAW icon_data(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = kTrayIconId;
    return data;
}

}  // namespace

Result<std::unique_ptr<Win32Tray>> Win32Tray::create(const fw::TraySpec& definition, const Win32Menus& menus,
                                                     const fw::HostSink& host) {
    // A menu id that cannot be resolved fails the creation before a window or icon exists. An
    // empty id means a tray without a menu.
    if (!definition.menu_id.empty()) {
        if (auto menu = menus.menu(definition.menu_id); !menu) return std::unexpected(menu.error());
    }
    if (auto st = register_class(); !st) return std::unexpected(st.error());
    // Owned from here on: each early return below runs the destructor, which undoes just the steps
    // that were reached.
    std::unique_ptr<Win32Tray> tray(new Win32Tray(definition, menus, host));
    if (definition.icon) {
        auto icon = icon_from_image(*definition.icon, GetSystemMetrics(SM_CXSMICON));
        if (!icon) return std::unexpected(icon.error());
        tray->icon_ = std::move(*icon);
    }
    // A top-level window, never shown: the menu needs a window that can
    // take the foreground, which a message-only window cannot.
    tray->window_ = CreateWindowExW(0, kTrayWindowClass, widen(definition.id).c_str(), WS_POPUP, 0, 0, 0, 0,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tray->window_ == nullptr) return std::unexpected(last_os_error());
    // The pointer goes in before the procedure is switched, so window_proc finds its tray from its
    // first message on. The messages sent during creation went to DefWindowProcW.
    SetWindowLongPtrW(tray->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tray.get()));
    SetWindowLongPtrW(tray->window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Tray::window_proc));
    // Sent to every top-level window when the task bar starts again (after
    // Explorer restarts): the icon must then be added anew.
    tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    if (auto st = tray->add_icon(); !st) return std::unexpected(st.error());
    return tray;
}

Win32Tray::Win32Tray(const fw::TraySpec& definition, const Win32Menus& menus, const fw::HostSink& host)
    : definition_(definition), menus_(menus), host_(host) {}

// The icon is withdrawn while the window that identifies it still exists. The pointer is cleared
// before DestroyWindow because that call sends messages to window_proc, which then passes them on
// without touching an object that is being destroyed.
Win32Tray::~Win32Tray() {
    if (added_) {
        NOTIFYICONDATAW data = icon_data(window_);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

Status Win32Tray::add_icon() {
    NOTIFYICONDATAW data = icon_data(window_);
    data.uFlags = NIF_MESSAGE | NIF_TIP | (icon_ ? NIF_ICON : 0U);
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = icon_.get();
    const std::wstring tip = widen(definition_.tooltip);
    // szTip has 128 places: a tooltip of 200 characters is cut to 127, with the terminator at
    // index 127.
    const std::size_t length = std::min(tip.size(), std::size(data.szTip) - 1);
    std::copy_n(tip.begin(), length, data.szTip);
    data.szTip[length] = L'\0';
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return fail("the notification area did not take the tray icon");
    added_ = true;
    return {};
}

LRESULT CALLBACK Win32Tray::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == kTrayCallbackMessage && wparam == kTrayIconId) {
        fw::firewall("tray message", [self, lparam] { self->on_icon_message(LOWORD(lparam)); });
        return 0;
    }
    // taskbar_created_ is 0 when the registration failed. WM_NULL is 0 as well and show_menu posts
    // it, so without the first test each closed menu would then add the icon again.
    if (self != nullptr && self->taskbar_created_ != 0 && message == self->taskbar_created_) {
        // Cleared first: if the icon cannot be added again, the destructor has nothing to
        // withdraw.
        self->added_ = false;
        (void)self->add_icon();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Tray::on_icon_message(UINT mouse_message) {
    using Kind = fw::TrayEvent::Kind;
    using Button = fw::TrayEvent::Button;
    using State = fw::TrayEvent::ButtonState;
    fw::TrayEvent event;
    switch (mouse_message) {
        case WM_LBUTTONDOWN:
            event = {Kind::Click, Button::Left, State::Down};
            break;
        case WM_LBUTTONUP:
            event = {Kind::Click, Button::Left, State::Up};
            break;
        case WM_LBUTTONDBLCLK:
            event = {Kind::DoubleClick, Button::Left, State::Up};
            break;
        case WM_RBUTTONDOWN:
            event = {Kind::Click, Button::Right, State::Down};
            break;
        case WM_RBUTTONUP:
            event = {Kind::Click, Button::Right, State::Up};
            break;
        case WM_RBUTTONDBLCLK:
            event = {Kind::DoubleClick, Button::Right, State::Up};
            break;
        case WM_MBUTTONDOWN:
            event = {Kind::Click, Button::Middle, State::Down};
            break;
        case WM_MBUTTONUP:
            event = {Kind::Click, Button::Middle, State::Up};
            break;
        case WM_MBUTTONDBLCLK:
            event = {Kind::DoubleClick, Button::Middle, State::Up};
            break;
        default:
            return;  // pointer moves and balloon notices are not passed on
    }
    // In this form of the message lParam holds the mouse message and no position, so the cursor is
    // asked.
    POINT cursor{};
    GetCursorPos(&cursor);
    event.x = cursor.x;
    event.y = cursor.y;

    // Only the release of the chosen button opens the menu. Double-clicks carry Up too, so the
    // test for Click keeps them out: with menu_on_left_click set, WM_LBUTTONUP opens it and
    // WM_LBUTTONDBLCLK does not.
    const bool wants_menu = !definition_.menu_id.empty() && event.kind == Kind::Click &&
                            event.state == State::Up &&
                            event.button == (definition_.menu_on_left_click ? Button::Left : Button::Right);
    host_.tray_event(definition_.id, event);
    if (wants_menu) show_menu();
}

void Win32Tray::show_menu() {
    auto menu = menus_.menu(definition_.menu_id);
    if (!menu) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // Without the foreground the menu would not close when the user clicks
    // elsewhere; the empty message afterwards lets it close on the first click.
    SetForegroundWindow(window_);
    // TPM_RETURNCMD makes the call wait and return the chosen command, with 0 for a menu closed
    // without a choice; TPM_NONOTIFY keeps the window from being sent menu notifications.
    const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON |
                       (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const auto command =
        static_cast<UINT>(TrackPopupMenuEx(*menu, flags, cursor.x, cursor.y, window_, nullptr));
    PostMessageW(window_, WM_NULL, 0, 0);
    if (command == 0) return;
    auto item = menus_.item_for_command(command);
    // Last: the handler may end the application and take this tray with it.
    if (item) host_.menu_event(*item);
}

}  // namespace tamo::platform::win32
