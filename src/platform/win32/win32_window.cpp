#include "platform/win32/win32_window.hpp"

#include <algorithm>

#include "framework/firewall.hpp"
#include "framework/window_fit.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_theme.hpp"

namespace tamo::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TamoWindow";

int scale(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

DWORD style_for(const fw::WindowConfig& config) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (config.resizable) style |= WS_THICKFRAME;
    if (config.minimizable) style |= WS_MINIMIZEBOX;
    if (config.maximizable && config.resizable) style |= WS_MAXIMIZEBOX;
    if (!config.decorations) style = WS_POPUP | WS_CLIPCHILDREN | (config.resizable ? WS_THICKFRAME : 0);
    return style;
}

Status register_class(WindowIcons icons) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;  // replaced per window once it is ours
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = icons.large_icon;
    wc.hIconSm = icons.small_icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected(last_os_error());
    }
    return {};
}

// The work area of `monitor` (device pixels) and what fits in it at `dpi`
// with the frame of `style`.
fw::WorkArea work_area_of(HMONITOR monitor, UINT dpi, DWORD style, RECT& work) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    work = info.rcWork;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    return fw::WorkArea{{work.right - work.left, work.bottom - work.top},
                        static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI,
                        {frame.right - frame.left, frame.bottom - frame.top}};
}

// The outer rectangle for a client area of `width` × `height` (logical
// pixels) at `dpi`, centred in `work`.
RECT placement(int width, int height, DWORD style, bool center, UINT dpi, const RECT& work) {
    RECT rect{0, 0, scale(width, dpi), scale(height, dpi)};
    AdjustWindowRectExForDpi(&rect, style, FALSE, 0, dpi);
    const int outer_w = rect.right - rect.left;
    const int outer_h = rect.bottom - rect.top;
    if (!center) return RECT{CW_USEDEFAULT, CW_USEDEFAULT, outer_w, outer_h};
    return RECT{fw::centred(work.left, work.right - work.left, outer_w),
                fw::centred(work.top, work.bottom - work.top, outer_h), outer_w, outer_h};
}

// `rect` (outer, device pixels) cut to `work`; a rectangle cut this way
// fills the work area, centred.
RECT fit_rect(const RECT& rect, const RECT& work) {
    const int width = std::min(rect.right - rect.left, work.right - work.left);
    const int height = std::min(rect.bottom - rect.top, work.bottom - work.top);
    if (width == rect.right - rect.left && height == rect.bottom - rect.top) return rect;
    const int x = fw::centred(work.left, work.right - work.left, width);
    const int y = fw::centred(work.top, work.bottom - work.top, height);
    return RECT{x, y, x + width, y + height};
}

}  // namespace

Result<std::unique_ptr<Win32Window>> Win32Window::create(const fw::WindowConfig& config,
                                                         const std::vector<fw::PageScript>& scripts,
                                                         const ContentFactory& make_content,
                                                         WindowIcons icons, fw::WebviewHost& host,
                                                         OnDestroyed on_destroyed) {
    if (auto st = register_class(icons); !st) return std::unexpected(st.error());
    std::unique_ptr<Win32Window> window(new Win32Window(config, host, std::move(on_destroyed)));

    // A centred window opens on the primary monitor; its sizes are wishes
    // that the work area there may cut.
    const UINT dpi = GetDpiForSystem();
    RECT work{};
    const fw::WorkArea area =
        work_area_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), dpi, window->style_, work);
    const fw::WindowFit fit =
        fw::fit_window({config.width, config.height}, {config.min_width, config.min_height}, area);
    const RECT place = placement(fit.size.width, fit.size.height, window->style_, config.center, dpi, work);
    HWND hwnd =
        CreateWindowExW(0, kClassName, widen(config.title).c_str(), window->style_, place.left, place.top,
                        place.right, place.bottom, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) return std::unexpected(last_os_error());
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Window::window_proc));
    (void)apply_window_theme(hwnd);

    auto content = make_content(hwnd, config, scripts, host);
    if (!content) {
        // Not a window of the application yet: it goes without a word.
        window->on_destroyed_ = nullptr;
        window->reporting_ = false;
        (void)window->destroy();
        return std::unexpected(content.error());
    }
    window->content_ = std::move(*content);
    window->fit_content();

    if (config.visible) {
        ShowWindow(hwnd, config.focused ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
        if (config.focused) (void)window->focus();
    }
    return window;
}

Win32Window::Win32Window(const fw::WindowConfig& config, fw::WebviewHost& host, OnDestroyed on_destroyed)
    : min_width_(config.min_width),
      min_height_(config.min_height),
      style_(style_for(config)),
      host_(host),
      on_destroyed_(std::move(on_destroyed)) {}

Win32Window::~Win32Window() {
    (void)destroy();
}

Status Win32Window::show() {
    ShowWindow(hwnd_, SW_SHOW);
    return {};
}

Status Win32Window::hide() {
    ShowWindow(hwnd_, SW_HIDE);
    return {};
}

Status Win32Window::unminimize() {
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    return {};
}

Status Win32Window::focus() {
    // The system lets a process take the foreground only in some cases: it
    // has the latest input (a tray click), or the process that had it
    // allowed it (a later start, which calls AllowSetForegroundWindow).
    const bool foreground = SetForegroundWindow(hwnd_) != 0;
    if (content_) content_->focus();
    if (!foreground) return fail("the system did not let the window come to the foreground");
    return {};
}

Result<bool> Win32Window::visible() const {
    return IsWindowVisible(hwnd_) != 0;
}

Result<bool> Win32Window::minimized() const {
    return IsIconic(hwnd_) != 0;
}

Status Win32Window::destroy() {
    if (hwnd_ == nullptr) return {};
    HWND hwnd = hwnd_;
    DestroyWindow(hwnd);  // WM_DESTROY clears hwnd_
    return {};
}

Status Win32Window::navigate(const Url& url) {
    if (!content_) return fail("this window has no web view");
    return content_->navigate(url.href());
}

Status Win32Window::show_own_page(const std::string& html) {
    if (!content_) return fail("this window has no web view");
    return content_->show_own_page(html);
}

Status Win32Window::show_engine_lost(const fw::OwnPageText& words, const std::string& retry,
                                     const std::string& reason) {
    if (!content_) return fail("this window has no web view");
    return content_->show_engine_lost(words, retry, reason);
}

bool Win32Window::webview_pending() const {
    return content_ && content_->webview_pending();
}

Status Win32Window::recreate_engine() {
    if (!content_) return fail("this window has no web view");
    return content_->recreate_engine();
}

Status Win32Window::evaluate_script(const std::string& script) {
    if (!content_) return fail("this window has no web view");
    return content_->evaluate_script(script);
}

void Win32Window::report(fw::WindowEvent::Kind kind) {
    fw::WindowEvent event;
    event.kind = kind;
    if (reporting_) host_.window_event(event);
}

void Win32Window::fit_content() {
    if (!content_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    content_->resize(client);
}

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    LRESULT result = 0;
    bool handled = false;
    fw::firewall("window message", [&] {
        result = self->handle(message, wparam, lparam);
        handled = true;
    });
    return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETMINMAXINFO: {
            // The minimum never exceeds the work area of the window's monitor,
            // or the page's bottom (the compose field) would be out of reach.
            const UINT dpi = GetDpiForWindow(hwnd_);
            RECT work{};
            const fw::WorkArea area =
                work_area_of(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), dpi, style_, work);
            const fw::WindowSize min =
                fw::fit_window({min_width_, min_height_}, {min_width_, min_height_}, area).min;
            RECT rect{0, 0, scale(min.width, dpi), scale(min.height, dpi)};
            AdjustWindowRectExForDpi(&rect, style_, FALSE, 0, dpi);
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize = POINT{rect.right - rect.left, rect.bottom - rect.top};
            return 0;
        }
        case WM_CLOSE: {
            fw::WindowEvent event;
            event.kind = fw::WindowEvent::Kind::CloseRequested;
            if (reporting_) host_.window_event(event);
            if (!event.close_prevented) (void)destroy();
            return 0;
        }
        case WM_DESTROY: {
            content_.reset();
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            report(fw::WindowEvent::Kind::Destroyed);
            if (on_destroyed_) on_destroyed_();
            return 0;
        }
        case WM_SIZE:
            fit_content();
            if (content_) content_->set_visible(wparam != SIZE_MINIMIZED && IsWindowVisible(hwnd_));
            if (wparam != SIZE_MINIMIZED) report(fw::WindowEvent::Kind::Resized);
            return 0;
        case WM_SHOWWINDOW:
            if (content_) content_->set_visible(wparam != FALSE && !IsIconic(hwnd_));
            break;
        case WM_MOVE:
            if (content_) content_->window_moved();
            report(fw::WindowEvent::Kind::Moved);
            return 0;
        case WM_ACTIVATE:
            report(LOWORD(wparam) == WA_INACTIVE ? fw::WindowEvent::Kind::Unfocused
                                                 : fw::WindowEvent::Kind::Focused);
            break;
        case WM_SETFOCUS:
            if (content_) content_->focus();
            return 0;
        case WM_DPICHANGED: {
            // The system's rectangle for the new scale, unless it is larger
            // than the work area of the monitor it lies on.
            RECT suggested = *reinterpret_cast<const RECT*>(lparam);
            RECT work{};
            (void)work_area_of(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), HIWORD(wparam), style_,
                               work);
            suggested = fit_rect(suggested, work);
            SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                         suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
            report(fw::WindowEvent::Kind::ScaleFactorChanged);
            return 0;
        }
        case WM_SETTINGCHANGE:
            // The colour settings changed: light or dark, high contrast.
            if (lparam != 0 && CompareStringOrdinal(reinterpret_cast<LPCWSTR>(lparam), -1,
                                                    L"ImmersiveColorSet", -1, FALSE) == CSTR_EQUAL) {
                (void)apply_window_theme(hwnd_);
                report(fw::WindowEvent::Kind::ThemeChanged);
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace tamo::platform::win32
