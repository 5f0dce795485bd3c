#pragma once
// The framework's platform on GTK 3 and WebKitGTK 4.1, with the tray as a
// StatusNotifierItem (Ayatana AppIndicator). Create it on the main thread;
// that thread runs the loop and every platform call except post() and
// exit().
//
// Window settings (fw::WindowConfig) this backend does not read, having no
// use for them:
//   zoom_hotkeys        WebKitGTK has no zoom keys of its own; the keys a
//                       page gets are the shell's (gtk_page_keys.cpp)
//   browser_extensions  WebKitGTK loads no browser extensions
//   browser_arguments,  WebKit takes no browser command line; its network
//   proxy               follows the desktop's proxy settings
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/platform.hpp"

typedef struct _GMainLoop GMainLoop;

namespace tamo::platform::gtk {

class GtkUiLink;
class GtkWebContext;
class GtkShellWindow;
class GtkMenus;
class GtkTray;
class TlsAnchors;
class GtkNetworkWatch;
class ActivationTokens;

// What the application passes to the backend.
struct GtkPlatformOptions {
    // The application identifier: names the web profile folder, and is the
    // program name the window manager sees (WM_CLASS), so the desktop entry
    // named after it matches the window.
    std::string identifier;
    // The profile folder; empty: $XDG_DATA_HOME/<identifier> (by default
    // ~/.local/share/<identifier>). The tray icon's file goes there too.
    std::filesystem::path data_dir;
    // Development and test builds only: a PEM certificate (the local test
    // service's, or the CA that issued it) trusted for `extra_ca_host`.
    // Empty in a product build: then no TLS failure is ever overlooked.
    std::filesystem::path extra_ca_cert;
    // Empty: the host of each window's start address.
    std::string extra_ca_host;
    // The default icon of every window.
    std::optional<fw::Image> window_icon;
    // This start's activation token (taken out of the environment): the
    // first window comes forward with it.
    std::string activation_token;
};

class GtkPlatform final : public fw::Platform {
public:
    // Initialises GTK; fails when there is no display to open. Reads
    // nothing from the command line.
    static Result<std::unique_ptr<GtkPlatform>> create(GtkPlatformOptions options);
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // The profile folder in use.
    const std::filesystem::path& data_dir() const { return data_dir_; }

protected:
    fw::PlatformTraits platform_traits() const override;
    // When the loop ends: no more posts are taken, windows are destroyed
    // (the host sees each Destroyed) and trays withdrawn.
    int run_loop(std::function<void()> on_start) override;
    Status post_to_loop(std::function<void()> task) override;
    Status quit_loop(int code) override;
    void on_shutdown() override;
    void on_closed() override;
    Result<std::unique_ptr<fw::PlatformWindow>> make_window(const fw::WindowConfig& config,
                                                            const std::vector<fw::PageScript>& scripts,
                                                            fw::WebviewHost& host) override;
    Status make_menu_item(const fw::MenuItemSpec& item) override;
    Status check_menu_item(const std::string& item_id, bool checked) override;
    Status make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) override;
    Result<std::unique_ptr<fw::PlatformTray>> make_tray(const fw::TraySpec& tray) override;
    // gtk_recovery.cpp: a GLib timeout that posts to the UI queue, and
    // GNetworkMonitor.
    Status start_timer(std::chrono::milliseconds delay, std::function<void()> task) override;
    Status watch_network(std::function<void()> on_up) override;
    void keep_activation_token(std::string token) override;

private:
    GtkPlatform(GtkPlatformOptions options, std::filesystem::path data_dir);
    Status ensure_web_context();

    GtkPlatformOptions options_;
    std::filesystem::path data_dir_;
    struct SessionBus;                         // taken before GTK starts
    std::unique_ptr<SessionBus> session_bus_;  // null without a bus
    std::shared_ptr<GtkUiLink> ui_;
    std::unique_ptr<TlsAnchors> anchors_;  // until the web context takes them
    std::unique_ptr<GtkWebContext> web_context_;
    // Why the early attempt (create) failed; the window reports it.
    std::optional<Error> web_context_failure_;
    std::unique_ptr<GtkMenus> menus_;
    std::unique_ptr<GtkNetworkWatch> network_;
    std::shared_ptr<ActivationTokens> tokens_;  // windows and the tray share them

    std::mutex loop_mutex_;
    GMainLoop* loop_ = nullptr;
    bool quit_asked_ = false;
};

}  // namespace tamo::platform::gtk
