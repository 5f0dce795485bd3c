#pragma once
// A platform without a display, for tests. It records every request that
// reaches a backend, in order, can be told to fail any of them, keeps a
// little window state, lets the test play the page and the user, and has an
// event loop the test steps. The platform skeleton's checks apply as on the
// real backends: a call off the UI thread (the thread that made the fake),
// or about an unknown window, fails before anything is recorded.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform.hpp"
#include "framework/ui_queue.hpp"

namespace tamo::fw::fake {

struct Request {
    std::string op;      // "create_window", "show", "hide", "unminimize", "focus", "navigate", "eval", ...
    std::string target;  // label or id
    std::string detail;
    bool failed = false;

    // "op target" or "op target detail", plus " (failed)".
    std::string text() const;
};

struct FakeWindow {
    WindowConfig config;
    std::vector<PageScript> scripts;
    std::string url;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    std::string own_page{};     // the own page's document while it is shown
    std::string engine_lost{};  // the words of the page drawn without an engine, while shown
};

struct FakeTray {
    TraySpec desc;
};

class FakePlatform;

// Where an IPC request's response lands, possibly later.
using ResponseSlot = std::shared_ptr<std::optional<HttpResponse>>;

class FakePlatform final : public Platform {
public:
    // run() returns this when no exit was requested while it ran.
    static constexpr int kStillRunning = -1;

    FakePlatform();
    ~FakePlatform() override;

    // Every request with this op and target (or any target for "*") fails
    // with `message` until clear_failures().
    void fail(std::string op, std::string target, std::string message);
    void clear_failures();
    void set_traits(PlatformTraits traits);

    std::vector<Request> requests() const;
    // The requests' text() without "eval" ones (scripts are long and many).
    std::vector<std::string> request_log() const;
    void clear_requests();
    // Scripts evaluated in one web view, in order.
    std::vector<std::string> evaluated(const std::string& webview) const;

    const FakeWindow* window(const std::string& label) const;
    const FakeTray* tray(const std::string& id) const;
    std::optional<MenuItemSpec> menu_item(const std::string& id) const;
    std::vector<std::string> menu(const std::string& id) const;
    void set_minimized(const std::string& label, bool minimized);
    // Whether a host shows the tray (as when a panel has taken the item);
    // true until set.
    void set_tray_shown(bool shown);
    bool tray_shown() const;

    // The loop. run_pending() runs what has been posted so far;
    // run_until() also waits for posts from other threads, up to `limit`.
    std::size_t run_pending();
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20));
    std::optional<int> exit_code() const;

    // The test as page and user (call on the UI thread, i.e. the test's).
    // `frame_origin`: the origin of the frame that asks, where the test plays
    // a web view that can tell.
    ResponseSlot page_request(const std::string& webview, HttpRequest request,
                              std::optional<std::string> frame_origin = std::nullopt);
    void page_message(const std::string& webview, std::string message);
    void load_page(const std::string& webview, const std::string& url);
    WindowEvent window_event(const std::string& label, WindowEvent::Kind kind);
    // True when the host lets the navigation go on; the fake does not load it.
    bool navigation_request(const std::string& webview, const NavigationRequest& request);
    void new_window_request(const std::string& webview, const std::string& url,
                            std::optional<bool> user_gesture = std::nullopt);
    // The web view reports, after its window was made, that it could not be
    // made after all.
    void webview_failure(const std::string& webview, const std::string& error);
    // Windows made from now on keep their web view pending until
    // webview_ready() (as WebView2 makes it asynchronously).
    void set_webviews_pending(bool pending);
    void webview_ready(const std::string& webview);
    // True when the host grants the camera and microphone to the web view's page.
    bool media_request(const std::string& webview);
    void menu_event(const std::string& item_id);
    void tray_event(const std::string& tray_id, const TrayEvent& event);

    // The test as the network and the engine. While a window's loads fail
    // (set_loads_fail), every load it starts reports `failure` (its url
    // filled in) instead of committing.
    void set_loads_fail(const std::string& webview, std::optional<LoadFailure> failure);
    bool load_failed(const std::string& webview, const LoadFailure& failure);
    void process_failed(const std::string& webview, ProcessFailure failure);
    // How a load ended, as an engine tells it; true when the shell took it.
    bool load_ended(const std::string& webview, const LoadReport& report);
    void renderer_responsive(const std::string& webview);
    bool document_replaced(const std::string& webview, const std::string& page_url);
    bool engine_error_page(const std::string& webview, const std::string& url);
    // The engine could not be made again; while set_recreate_fails(true),
    // every recreate_engine() fails and reports so.
    void engine_failed(const std::string& webview, const std::string& error);
    void set_recreate_fails(bool fails);
    void retry_asked(const std::string& webview);
    // The system says the network is back: what watch_network() was given
    // runs through the loop.
    void network_up();
    // Timers started so far and not fired, by delay; fire_timers() runs
    // them all through the loop.
    std::vector<std::chrono::milliseconds> pending_timers() const;
    std::size_t fire_timers();

protected:
    PlatformTraits platform_traits() const override;
    int run_loop(std::function<void()> on_start) override;
    Status post_to_loop(std::function<void()> task) override;
    Status quit_loop(int code) override;
    void on_shutdown() override;
    Result<std::unique_ptr<PlatformWindow>> make_window(const WindowConfig& config,
                                                        const std::vector<PageScript>& scripts,
                                                        WebviewHost& host) override;
    Status make_menu_item(const MenuItemSpec& item) override;
    Status check_menu_item(const std::string& item_id, bool checked) override;
    Status make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) override;
    Result<std::unique_ptr<PlatformTray>> make_tray(const TraySpec& tray) override;
    Status start_timer(std::chrono::milliseconds delay, std::function<void()> task) override;
    Status watch_network(std::function<void()> on_up) override;
    void keep_activation_token(std::string token) override;

private:
    friend class FakeWindowObject;
    friend class FakeTrayObject;

    // Records the request; returns the injected failure, if any.
    Status record(std::string op, std::string target, std::string detail = {});
    std::optional<LoadFailure> load_failure(const std::string& webview) const;
    void settle();
    void tray_gone(const std::string& id);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    bool wake_ = false;
    UiQueue queue_;
    PlatformTraits traits_;
    std::vector<Request> requests_;
    bool tray_shown_ = true;
    std::map<std::pair<std::string, std::string>, std::string> failures_;
    std::map<std::string, MenuItemSpec> items_;
    std::map<std::string, std::vector<std::string>> menus_;
    std::map<std::string, FakeTray> trays_;
    std::map<std::string, LoadFailure> failing_loads_;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
    std::function<void()> on_network_up_;
    bool webviews_pending_ = false;
    bool recreate_fails_ = false;
};

}  // namespace tamo::fw::fake
