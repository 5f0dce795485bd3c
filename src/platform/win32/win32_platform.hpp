#pragma once
// The framework's platform on Win32: one message loop on the main thread, a
// message-only window through which other threads reach it, top-level
// windows whose content comes from a factory (the web view host), pop-up
// menus and the notification-area icon. Create it on the main thread; that thread runs the loop and every
// platform call except post() and exit().
//
// Window settings (fw::WindowConfig) this backend does not read:
//   closable      a top-level window always has its close box; closing
//                 is a request the host may refuse (hide-on-close)
//   skip_taskbar  the window is always on the taskbar
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/platform.hpp"
#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_icon.hpp"

namespace tamo::platform::win32 {

class Win32UiLink;
class Win32NetworkWatch;
class Win32Window;
class Win32Menus;
class Win32Tray;

struct Win32PlatformOptions {
    // The icon of every window (the executable's own icon resource when absent).
    std::optional<fw::Image> window_icon;
    ContentFactory make_content;
};

class Win32Platform final : public fw::Platform {
public:
    static Result<std::unique_ptr<Win32Platform>> create(Win32PlatformOptions options);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

protected:
    fw::PlatformTraits platform_traits() const override { return {}; }
    // When the loop ends: no more posts are taken, windows are destroyed
    // (the host sees each Destroyed) and trays withdrawn. Runs once.
    int run_loop(std::function<void()> on_start) override;
    Status post_to_loop(std::function<void()> task) override;
    Status quit_loop(int code) override;
    Result<std::unique_ptr<fw::PlatformWindow>> make_window(const fw::WindowConfig& config,
                                                            const std::vector<fw::PageScript>& scripts,
                                                            fw::WebviewHost& host) override;
    Status make_menu_item(const fw::MenuItemSpec& item) override;
    Status check_menu_item(const std::string& item_id, bool checked) override;
    Status make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) override;
    Result<std::unique_ptr<fw::PlatformTray>> make_tray(const fw::TraySpec& tray) override;
    void on_closed() override;
    // win32_recovery.cpp
    Status start_timer(std::chrono::milliseconds delay, std::function<void()> task) override;
    Status watch_network(std::function<void()> on_up) override;

private:
    Win32Platform(Win32PlatformOptions options, std::unique_ptr<Win32UiLink> ui);

    Win32PlatformOptions options_;
    std::unique_ptr<Win32UiLink> ui_;
    // After the link: it goes first.
    std::unique_ptr<Win32NetworkWatch> network_;
    IconHandle large_icon_;
    IconHandle small_icon_;
    std::unique_ptr<Win32Menus> menus_;
};

}  // namespace tamo::platform::win32
