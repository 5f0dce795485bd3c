#pragma once
// The framework's platform on Win32: one message loop on the main thread, a
// message-only window through which other threads reach it, top-level
// windows whose content comes from a factory (the web view host, or the
// address pane where there is none), pop-up menus and the notification-area
// icon. Create it on the main thread; that thread runs the loop and every
// platform call except post() and exit().
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/platform.hpp"
#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_host_sink.hpp"
#include "platform/win32/win32_icon.hpp"

namespace tamo::platform::win32 {

class Win32UiLink;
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

    fw::PlatformTraits traits() const override { return {}; }
    void set_host(fw::PlatformHost* host) override { host_.set(host); }
    // When the loop ends: no more posts are taken, windows are destroyed
    // (the host sees each Destroyed) and trays withdrawn. Runs once.
    int run(std::function<void()> on_start) override;
    Status post(std::function<void()> task) override;
    Status exit(int code) override;
    // On the UI thread, the same clean-up as the end of run(). From another
    // thread nothing is touched: the process ends next, and the system
    // takes the windows and the icon with it.
    void shutdown() override;

    Status create_window(const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts) override;
    Status show_window(const std::string& label) override;
    Status hide_window(const std::string& label) override;
    Status unminimize_window(const std::string& label) override;
    Status focus_window(const std::string& label) override;
    Result<bool> is_visible(const std::string& label) override;
    Result<bool> is_minimized(const std::string& label) override;
    Status destroy_window(const std::string& label) override;
    Status navigate(const std::string& webview_label, const Url& url) override;
    Status evaluate_script(const std::string& webview_label, const std::string& script) override;

    Status create_menu_item(const fw::MenuItemSpec& item) override;
    Status set_checked(const std::string& item_id, bool checked) override;
    Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) override;
    Status create_tray(const fw::TraySpec& tray) override;

private:
    Win32Platform(Win32PlatformOptions options, std::unique_ptr<Win32UiLink> ui);
    Result<Win32Window*> window(const std::string& label);
    void on_window_destroyed(const std::string& label);
    void tear_down();

    Win32PlatformOptions options_;
    HostSink host_;
    std::unique_ptr<Win32UiLink> ui_;
    IconHandle large_icon_;
    IconHandle small_icon_;
    std::unique_ptr<Win32Menus> menus_;
    std::map<std::string, std::unique_ptr<Win32Window>, std::less<>> windows_;
    std::map<std::string, std::unique_ptr<Win32Tray>, std::less<>> trays_;
    bool torn_down_ = false;
    bool ran_ = false;
};

}  // namespace tamo::platform::win32
