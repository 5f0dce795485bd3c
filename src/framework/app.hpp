#pragma once
// The application: services, hooks, bridge, events and tasks over one
// platform. Built by Builder (builder.hpp), run on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/app_settings.hpp"
#include "framework/bridge.hpp"
#include "framework/channel_data.hpp"
#include "framework/event_bus.hpp"
#include "framework/platform.hpp"
#include "framework/service.hpp"
#include "framework/task_runtime.hpp"

namespace tamo::fw {

class App;

struct TrayHandlers {
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const TrayEvent& event)> on_tray;
};

// What services, hooks and tasks hold of the application. Cheap to copy.
class AppHandle {
public:
    explicit AppHandle(App& app) : app_(&app) {}

    // Any thread.
    Status post(std::function<void()> task) const;
    Status spawn(std::function<void()> task) const;
    EventBus& events() const;
    ChannelStore& channels() const;
    // Asks the loop to end with `code`.
    Status exit(int code) const;
    // When exit() cannot reach the loop: the backend's clean-up, then the
    // process ends with `code` at once.
    [[noreturn]] void cleanup_and_exit(int code) const;
    bool has_window(std::string_view label) const;
    bool on_ui_thread() const;

    // Window requests: carried out at once on the UI thread (the result is
    // the backend's), posted from other threads (the result is the post's).
    Status show_window(const std::string& label) const;
    Status hide_window(const std::string& label) const;
    Status unminimize_window(const std::string& label) const;
    Status focus_window(const std::string& label) const;
    Status use_activation_token(const std::string& token) const;
    // UI thread only: whether a host shows the tray `id` now.
    Result<bool> tray_shown(const std::string& id) const;
    Status navigate(const std::string& webview_label, const Url& url) const;
    Status evaluate_script(const std::string& webview_label, const std::string& script) const;
    Status set_checked(const std::string& item_id, bool checked) const;

    // UI thread only.
    Result<bool> is_visible(const std::string& label) const;
    Result<bool> is_minimized(const std::string& label) const;
    Status create_window(const WindowConfig& config) const;
    Status create_menu_item(const MenuItemSpec& item) const;
    Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) const;
    Status create_tray(const TraySpec& tray, TrayHandlers handlers) const;

    // A registered service by name, or null.
    Service* service(std::string_view name) const;
    const AppSettings& settings() const;

private:
    App* app_;
};

using Dispatcher = std::function<bool(AppHandle& app, const Invocation& invocation, const Reply& reply)>;
using SetupHook = std::function<Status(AppHandle& app)>;
using WindowEventHook = std::function<void(AppHandle& app, const std::string& label, WindowEvent& event)>;
// Whether a web view may go where it is about to go; true lets it.
using NavigationHook =
    std::function<bool(AppHandle& app, const std::string& webview_label, const NavigationRequest& request)>;
// The page asked for a new window, which is never made; the hook may act on
// the address. `user_gesture`: whether the user asked (a click), where the
// web view tells.
using NewWindowHook = std::function<void(AppHandle& app, const std::string& webview_label,
                                         const std::string& url, std::optional<bool> user_gesture)>;

// Whether the page at `page_url` may use the camera and microphone.
using MediaHook =
    std::function<bool(AppHandle& app, const std::string& webview_label, const std::string& page_url)>;

struct Hooks {
    Dispatcher dispatcher;
    SetupHook setup;
    WindowEventHook window_event;
    NavigationHook navigation;  // unset: every navigation goes on
    NewWindowHook new_window;   // unset: nothing happens
    MediaHook media;            // unset: refused
};

using ServiceList = std::vector<std::pair<std::string, std::unique_ptr<Service>>>;

class App final : private PlatformHost {
public:
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop. When it has started: creates the windows marked
    // for creation at start, then runs the setup hook; a failure of either is
    // a fatal stop "Failed to setup app: <error>". Returns the loop's exit code
    // once the loop has closed the windows and trays. Destroying the
    // application then waits for its tasks; a program whose tasks may run
    // without end (a stalled download) ends the process through
    // immediate_exit instead, as the shell does (app/run.cpp).
    int run();

    AppHandle handle() { return AppHandle(*this); }
    const std::string& invoke_key() const { return key_; }

private:
    friend class AppHandle;
    friend class Builder;

    App(Platform& platform, AppSettings settings, std::string key, ServiceList services, Hooks hooks);
    Status init_services();
    void start();
    // Runs the setup hook once no window made at start waits for its web view.
    void setup_when_ready();
    bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }
    // Runs at once on the UI thread, posts from others.
    Status ui_call(std::function<Status(Platform&)> request);
    void run_on_ui(std::function<void()> task);
    Service* find_service(std::string_view name) const;
    Status create_window(const WindowConfig& config);
    Result<std::vector<PageScript>> page_scripts_for(const std::string& label) const;

    // PlatformHost
    void on_ipc_request(const WebviewSource& from, HttpRequest request,
                        std::function<void(HttpResponse)> respond) override;
    void on_ipc_message(const WebviewSource& from, std::string message) override;
    void on_page_load(const std::string& webview_label) override;
    void on_window_event(const std::string& label, WindowEvent& event) override;
    void on_menu_event(const std::string& item_id) override;
    void on_tray_event(const std::string& tray_id, const TrayEvent& event) override;
    bool on_navigation_request(const std::string& webview_label, const NavigationRequest& request) override;
    bool on_media_request(const std::string& webview_label, const std::string& page_url) override;
    void on_new_window_request(const std::string& webview_label, const std::string& url,
                               std::optional<bool> user_gesture) override;
    void on_webview_failed(const std::string& webview_label, const std::string& error) override;
    void on_webview_ready(const std::string& webview_label) override;

    Platform& platform_;
    AppSettings settings_;
    std::string key_;
    ServiceList services_;  // registration order
    ServiceList builtins_;  // event, channel data
    Hooks hooks_;
    std::thread::id ui_thread_;
    bool set_up_ = false;  // the setup hook has run
    EventBus events_;
    ChannelStore channels_;
    Bridge bridge_;

    mutable std::mutex windows_mutex_;
    std::set<std::string, std::less<>> windows_;
    std::vector<std::function<void(const std::string&)>> menu_handlers_;
    std::map<std::string, std::function<void(const TrayEvent&)>> tray_handlers_;

    // Last member, destroyed first: no task outlives what it may touch.
    TaskRuntime tasks_;
};

}  // namespace tamo::fw
