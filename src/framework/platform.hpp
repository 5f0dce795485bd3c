#pragma once
// The operating-system side of the framework. A backend (Win32 + WebView2,
// GTK + WebKitGTK, or the fake one of the tests) derives from Platform; the
// application implements PlatformHost (platform_host.hpp) and receives the
// backend's events.
//
// Platform is a non-virtual interface: its public members check what every
// backend would have to check — on the UI thread, the loop not ended, the
// label or id known, the window alive — and only then call the backend's
// protected hooks. The skeleton keeps the windows and trays by label and id,
// and the menu items' definitions; nobody outside keeps a backend handle.
//
// Threads: every public member runs on the UI thread (the thread that made
// the platform), except post(), exit() and shutdown(), which any thread may
// call.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "framework/http_message.hpp"
#include "framework/page_scripts.hpp"
#include "framework/platform_events.hpp"
#include "framework/platform_host.hpp"
#include "framework/platform_traits.hpp"
#include "framework/window_config.hpp"

namespace tamo::fw {

// Every member has an initialiser, so designated initialisers may name only
// the ones they set.
struct MenuItemSpec {
    std::string id{};
    std::string text{};
    bool enabled = true;
    bool check = false;  // a check item
    bool checked = false;
    std::string accelerator{};  // empty: none
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba{};
};

struct TraySpec {
    std::string id{};
    std::optional<Image> icon{};
    std::string tooltip{};
    std::string menu_id{};  // empty: no menu
    bool menu_on_left_click = true;
};

// A backend's top-level window with its one web view. The skeleton calls
// these only on the UI thread and only while alive() is true.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // False once the window is gone: closed by a close nobody prevented, or
    // destroyed. The backend then tells the skeleton (Platform::window_gone).
    virtual bool alive() const = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    virtual Result<bool> visible() const = 0;
    virtual Result<bool> minimized() const = 0;
    // The host sees Destroyed.
    virtual Status destroy() = 0;
    virtual Status navigate(const Url& url) = 0;
    virtual Status evaluate_script(const std::string& script) = 0;

    // Recovery (platform_recovery.hpp). A backend that reports failures
    // implements these; the defaults leave everything to the engine.
    //
    // The shell's own page in place of the current document: none of the
    // page scripts run in it and the navigation policy is not asked; its
    // commit is reported through WebviewHost::own_page_committed().
    virtual Status show_own_page(const std::string& /*html*/) {
        return fail("this web view shows no page of its own");
    }
    // After the engine's browser process has gone: the web view is made
    // again in the same window, with the same settings, scripts and
    // filters, and loads nothing yet.
    virtual Status recreate_engine() { return fail("this web view cannot be made again"); }
    // The engine could not be made again: the own page's words and its
    // "try again" button, drawn without an engine (the button reports
    // through WebviewHost::retry_asked()). Gone once the engine is back.
    virtual Status show_engine_lost(const OwnPageText& /*words*/, const std::string& /*retry*/,
                                    const std::string& /*reason*/) {
        return fail("this window shows no page without its engine");
    }
    // True while the web view is still being made after the window was
    // handed out (WebView2 makes it asynchronously); it reports through
    // WebviewHost::webview_ready() or webview_failed() when done.
    virtual bool webview_pending() const { return false; }
};

// A backend's tray icon: withdrawn when destroyed.
class PlatformTray {
public:
    virtual ~PlatformTray() = default;
    // Whether a host shows the icon now (a panel has taken the item). A
    // backend that cannot tell answers true.
    virtual bool shown() const { return true; }
};

class WindowRecovery;

class Platform {
public:
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    PlatformTraits traits() const { return platform_traits(); }
    void set_host(PlatformHost* host) { host_.set(host); }

    // Runs the event loop on the calling (main) thread: calls `on_start` once
    // the loop runs, and returns the exit code when it ends. After an exit()
    // asked for before, the loop never starts: windows and trays go, and the
    // code comes back at once. Runs once; a second call returns the code.
    int run(std::function<void()> on_start);
    // Any thread: runs `task` on the UI thread soon. Fails when the loop
    // cannot be reached; the task is then not run.
    Status post(std::function<void()> task);
    // Any thread: asks the loop to end with `code`; the first code stands.
    // Fails once the loop has ended.
    Status exit(int code);
    // The loop cannot be reached: remove trays and destroy windows now. From
    // another thread nothing is touched: the process ends next, and the
    // system takes the windows and the tray icon with it.
    void shutdown();

    // A window with one web view under the same label: the scripts are
    // installed as document-creation scripts, then the web view navigates to
    // the configured address.
    Status create_window(const WindowConfig& config, const std::vector<PageScript>& scripts);
    Status show_window(const std::string& label);
    Status hide_window(const std::string& label);
    Status unminimize_window(const std::string& label);
    Status focus_window(const std::string& label);
    // The desktop's proof that the user asked for what comes next (a later
    // start's token, or the tray host's): the next window brought forward
    // uses it, on desktops that bring a window forward only with one.
    Status use_activation_token(const std::string& token);
    Result<bool> is_visible(const std::string& label);
    Result<bool> is_minimized(const std::string& label);
    Status destroy_window(const std::string& label);
    Status navigate(const std::string& webview_label, const Url& url);
    Status evaluate_script(const std::string& webview_label, const std::string& script);
    // Whether the web view of `label` is still being made (PlatformWindow::webview_pending).
    bool webview_pending(const std::string& label) const;

    Status create_menu_item(const MenuItemSpec& item);
    Status set_checked(const std::string& item_id, bool checked);
    Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids);
    Status create_tray(const TraySpec& tray);
    // Whether the tray `id` is shown by a host now (PlatformTray::shown).
    Result<bool> tray_shown(const std::string& id);

protected:
    // Call on the thread that will run the loop: it becomes the UI thread.
    Platform();

    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
    const HostSink& host() const { return host_; }
    // The backend's window under `label` has gone (its alive() is false).
    // Safe inside the window's own destruction: the object is released once
    // the current callback has returned.
    void window_gone(const std::string& label);
    // The loop has ended, or the backend is shutting down: later requests
    // fail, trays are withdrawn and windows destroyed (the host sees each
    // Destroyed). Runs once; UI thread.
    void close_all();
    bool closed() const { return closed_; }
    // The code of the first exit() asked for, if any.
    std::optional<int> asked_exit_code() const;
    // The backend object of a live window, or null.
    PlatformWindow* find_window(const std::string& label) const;
    WebviewHost* find_webview_host(const std::string& label) const;

    // The backend's hooks. The skeleton has checked the thread, the state,
    // the labels and ids before calling any of them.
    virtual PlatformTraits platform_traits() const = 0;
    // Runs the loop; `on_start` runs once it does. Called at most once, and
    // not after an exit was asked for. Returns the system's code for a loop
    // that ended by itself; the code of an exit() is the skeleton's.
    virtual int run_loop(std::function<void()> on_start) = 0;
    virtual Status post_to_loop(std::function<void()> task) = 0;
    // Any thread, once: make the loop end. It may come after run_loop() was
    // called and before the loop exists; the loop then ends as it starts.
    virtual Status quit_loop(int code) = 0;
    // Before close_all() from shutdown(), on the UI thread.
    virtual void on_shutdown() {}
    // `host` lives as long as the window object; the window reports its own
    // events and its web view's through it.
    virtual Result<std::unique_ptr<PlatformWindow>> make_window(const WindowConfig& config,
                                                                const std::vector<PageScript>& scripts,
                                                                WebviewHost& host) = 0;
    // The id is new and not empty.
    virtual Status make_menu_item(const MenuItemSpec& item) = 0;
    // A known check item.
    virtual Status check_menu_item(const std::string& item_id, bool checked) = 0;
    // A new menu id; every item is known.
    virtual Status make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) = 0;
    // A new tray id; its menu, if any, is known.
    virtual Result<std::unique_ptr<PlatformTray>> make_tray(const TraySpec& tray) = 0;
    // The token for the next focus(); a backend whose desktop needs none
    // keeps nothing.
    virtual void keep_activation_token(std::string /*token*/) {}
    // After close_all() has destroyed windows and trays: menus and the like.
    virtual void on_closed() {}
    // Recovery's clock and ears. `task` runs on the UI thread, through the
    // UI queue, once `delay` has passed (unless the loop has ended first).
    virtual Status start_timer(std::chrono::milliseconds /*delay*/, std::function<void()> /*task*/) {
        return fail("this platform has no timers");
    }
    // From now on `on_up` runs on the UI thread each time the system says
    // the network has become available.
    virtual Status watch_network(std::function<void()> /*on_up*/) {
        return fail("this platform does not watch the network");
    }

private:
    friend class WindowRecovery;

    struct WindowEntry {
        std::unique_ptr<WebviewHost> host;  // outlives the window
        std::unique_ptr<WindowRecovery> recovery;
        std::unique_ptr<PlatformWindow> window;
    };
    // Recovery's actions for the window under `label`, after the current
    // callback has returned (platform_recovery.cpp).
    void recover(const std::string& label, std::vector<RecoveryAction> actions);
    void carry_out(const std::string& label, const std::vector<RecoveryAction>& actions);
    void network_up();
    // The window came forward (shown, restored, focused): a retry the own
    // page waits for goes now.
    void window_forward(const std::string& label);
    Status check_ui(bool needs_open = false) const;
    Result<PlatformWindow*> window(const std::string& label) const;
    Result<PlatformWindow*> webview(const std::string& label) const;

    std::thread::id ui_thread_;
    HostSink host_;
    std::map<std::string, WindowEntry, std::less<>> windows_;
    std::map<std::string, std::unique_ptr<PlatformTray>, std::less<>> trays_;
    std::map<std::string, MenuItemSpec, std::less<>> items_;
    std::set<std::string, std::less<>> menus_;
    // Read by exit() on any thread.
    std::atomic<bool> closed_ = false;
    // What decides the exit code and whether the loop starts.
    mutable std::mutex exit_mutex_;
    bool loop_started_ = false;
    std::optional<int> exit_code_;
    bool watching_network_ = false;
};

}  // namespace tamo::fw
