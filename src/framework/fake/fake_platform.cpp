/*
 * Stands in for a desktop platform in tests: it keeps windows, menus and trays as plain data and
 * lets the test play the part of the system and the page. Requests from the framework pass through
 * record, which logs them and returns any failure the test has set, and state changes only after
 * it succeeds. In the other direction, test calls look up a web view's host and report events to
 * it. Posted tasks wait in a queue until the test runs it, and timers wait until the test fires
 * them. The mutex guards the logs, failures, menus, trays and timers, but not the window states.
 */
#include "framework/fake/fake_platform.hpp"

#include <algorithm>

namespace tamo::fw::fake {

// A window of the fake: its state is what the test reads through window().
class FakeWindowObject final : public PlatformWindow {
public:
    FakeWindowObject(FakePlatform& platform, WebviewHost& host, FakeWindow state)
        : platform_(platform), host_(host), state_(std::move(state)) {}

    FakeWindow& state() { return state_; }
    WebviewHost& host() { return host_; }

    bool alive() const override { return alive_; }
    Status show() override {
        return apply("show", [](FakeWindow& w) { w.visible = true; });
    }
    Status hide() override {
        return apply("hide", [](FakeWindow& w) { w.visible = false; });
    }
    Status unminimize() override {
        return apply("unminimize", [](FakeWindow& w) { w.minimized = false; });
    }
    Status focus() override {
        return apply("focus", [](FakeWindow& w) { w.focused = true; });
    }
    // Queries are recorded like changes, so a test can make them fail and finds them in the log.
    Result<bool> visible() const override {
        if (auto st = platform_.record("is_visible", state_.config.label); !st)
            return std::unexpected(st.error());
        return state_.visible;
    }
    Result<bool> minimized() const override {
        if (auto st = platform_.record("is_minimized", state_.config.label); !st)
            return std::unexpected(st.error());
        return state_.minimized;
    }
    Status destroy() override {
        // A failure set for destroy returns before gone, so the window stays alive and the host
        // hears nothing.
        if (auto st = platform_.record("destroy", state_.config.label); !st) return st;
        gone();
        return {};
    }
    Status navigate(const Url& url) override {
        if (auto st = platform_.record("navigate", state_.config.label, url.href()); !st) return st;
        // A failing load does not make navigate fail: the caller gets success, and the failure
        // reaches the host as an event.
        load(url.href());
        return {};
    }
    Status evaluate_script(const std::string& script) override {
        return platform_.record("eval", state_.config.label, script);
    }
    Status show_own_page(const std::string& html) override {
        if (auto st = platform_.record("own_page", state_.config.label); !st) return st;
        // The state is set before the host is told, so whatever the host does in the callback
        // already finds the new page.
        state_.url = "about:blank";
        state_.own_page = html;
        host_.own_page_committed("about:blank");
        return {};
    }
    Status recreate_engine() override {
        if (auto st = platform_.record("recreate", state_.config.label); !st) return st;
        // This failure is both reported to the host and returned. One set through fail for
        // "recreate" returns above, without the host being told.
        if (platform_.recreate_fails_) {
            host_.engine_failed("the engine could not be made");
            return fail("the engine could not be made");
        }
        state_.engine_lost.clear();
        return {};
    }
    Status show_engine_lost(const OwnPageText& words, const std::string& retry, const std::string&) override {
        if (auto st = platform_.record("engine_lost", state_.config.label); !st) return st;
        // The parts are joined for easy comparison, as in "heading | text | retry". The last
        // parameter is not used.
        state_.engine_lost = words.heading + " | " + words.text + " | " + retry;
        return {};
    }
    bool webview_pending() const override { return pending_; }
    void set_pending(bool pending) { pending_ = pending; }

    // A new document commits at once, unless the test made the window's
    // loads fail.
    void load(const std::string& url) {
        // The failure is a copy, so filling in the address leaves the test's setting as it was.
        // The window keeps its former address and own page, since no new document has committed.
        if (auto failure = platform_.load_failure(state_.config.label)) {
            failure->url = url;
            (void)host_.load_failed(*failure);
            return;
        }
        state_.url = url;
        state_.own_page.clear();
        host_.page_load_started(url);
    }
    // The host sees Destroyed; the skeleton forgets the window.
    void gone() {
        // The flag is cleared before the host is called, so a second call, even one made from
        // inside the Destroyed handler, sends no further event.
        if (!alive_) return;
        alive_ = false;
        WindowEvent destroyed;
        destroyed.kind = WindowEvent::Kind::Destroyed;
        host_.window_event(destroyed);
        // This comes after the event, so the host has heard of the end before the skeleton drops
        // the label.
        platform_.window_gone(state_.config.label);
    }

private:
    // The lambdas passed in capture nothing and so convert to plain function pointers. The change
    // is made only once the request is recorded without a failure.
    Status apply(const char* op, void (*change)(FakeWindow&)) {
        if (auto st = platform_.record(op, state_.config.label); !st) return st;
        change(state_);
        return {};
    }

    FakePlatform& platform_;
    WebviewHost& host_;
    FakeWindow state_;
    bool alive_ = true;
    bool pending_ = false;
};

class FakeTrayObject final : public PlatformTray {
public:
    FakeTrayObject(FakePlatform& platform, std::string id) : platform_(platform), id_(std::move(id)) {}
    // Dropping the object is what removes the tray, so its entry in the platform lasts as long as
    // the object. The platform must therefore outlive it.
    ~FakeTrayObject() override { platform_.tray_gone(id_); }
    bool shown() const override { return platform_.tray_shown(); }
    FakeTrayObject(const FakeTrayObject&) = delete;
    FakeTrayObject& operator=(const FakeTrayObject&) = delete;

private:
    FakePlatform& platform_;
    std::string id_;
};

namespace {

// The cast is unchecked and relies on make_window, which creates each window of this platform as a
// FakeWindowObject.
FakeWindowObject* fake_window(PlatformWindow* window) {
    return static_cast<FakeWindowObject*>(window);
}

}  // namespace

// Gives the form tests compare: op "menu", target "main" and detail "a,b" become "menu main a,b",
// with " (failed)" added when a failure was set.
std::string Request::text() const {
    std::string t = op + " " + target;
    if (!detail.empty()) t += " " + detail;
    if (failed) t += " (failed)";
    return t;
}

// The queue calls this when a task is posted. The flag is set under the mutex that run_until waits
// with, so a post made just before the wait is not missed.
FakePlatform::FakePlatform()
    : queue_([this] {
          {
              std::lock_guard lock(mutex_);
              wake_ = true;
          }
          posted_.notify_all();
          return true;
      }) {}

// Windows and trays go while the fake's own state still exists.
FakePlatform::~FakePlatform() {
    // Ending a tray calls back into tray_gone, which needs the mutex and the tray map; both are
    // still there in the destructor's body.
    close_all();
}

void FakePlatform::fail(std::string op, std::string target, std::string message) {
    std::lock_guard lock(mutex_);
    // A failure stays in force for each matching request until clear_failures, and setting the
    // same pair again replaces its message. The target "*" covers all targets of the operation.
    failures_[{std::move(op), std::move(target)}] = std::move(message);
}

void FakePlatform::clear_failures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

void FakePlatform::set_traits(PlatformTraits traits) {
    std::lock_guard lock(mutex_);
    traits_ = std::move(traits);
}

std::vector<Request> FakePlatform::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakePlatform::request_log() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : requests_) {
        // Scripts are left out to keep the log readable; evaluated returns them per web view.
        if (r.op != "eval") out.push_back(r.text());
    }
    return out;
}

void FakePlatform::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::vector<std::string> FakePlatform::evaluated(const std::string& webview) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : requests_) {
        // A script whose request failed never reached the page, so it is not listed.
        if (r.op == "eval" && r.target == webview && !r.failed) out.push_back(r.detail);
    }
    return out;
}

// The pointer refers to the window's live state, so later changes show through it, and it must not
// be used after the window has gone.
const FakeWindow* FakePlatform::window(const std::string& label) const {
    auto* found = find_window(label);
    return found == nullptr ? nullptr : &fake_window(found)->state();
}

// The lock covers the lookup only. The pointer stays valid until the tray object is destroyed,
// which erases the entry.
const FakeTray* FakePlatform::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : &it->second;
}

std::optional<MenuItemSpec> FakePlatform::menu_item(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FakePlatform::menu(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = menus_.find(id);
    return it == menus_.end() ? std::vector<std::string>{} : it->second;
}

void FakePlatform::set_minimized(const std::string& label, bool minimized) {
    if (auto* found = find_window(label)) fake_window(found)->state().minimized = minimized;
}

std::size_t FakePlatform::run_pending() {
    return queue_.run_pending();
}

// Runs tasks and tests the condition in turn, sleeping between rounds until something is posted.
// The condition is called without the lock, so it may use the accessors that take it. It is tested
// at least once, even with a limit of zero.
bool FakePlatform::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_pending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // A post since the last round has left the flag set, so the wait returns at once. A flag
        // left by tasks that have already run costs just one extra round.
        if (!posted_.wait_until(lock, deadline, [this] { return wake_; })) return false;
        wake_ = false;
    }
}

std::optional<int> FakePlatform::exit_code() const {
    return asked_exit_code();
}

ResponseSlot FakePlatform::page_request(const std::string& webview, HttpRequest request,
                                        std::optional<std::string> frame_origin) {
    // The slot is shared with the answer callback, so an answer that comes after this call has
    // returned still lands in it. It stays empty when the web view is unknown or has not answered.
    auto slot = std::make_shared<std::optional<HttpResponse>>();
    if (auto* host = find_webview_host(webview)) {
        host->ipc_request(std::move(request), std::move(frame_origin),
                          [slot](HttpResponse r) { *slot = std::move(r); });
    }
    return slot;
}

void FakePlatform::page_message(const std::string& webview, std::string message) {
    if (auto* host = find_webview_host(webview))
        host->channel_message(std::move(message), std::nullopt, std::nullopt);
}

void FakePlatform::load_page(const std::string& webview, const std::string& url) {
    if (auto* found = find_window(webview)) fake_window(found)->load(url);
}

WindowEvent FakePlatform::window_event(const std::string& label, WindowEvent::Kind kind) {
    WindowEvent event;
    event.kind = kind;
    auto* found = find_window(label);
    if (found == nullptr) {
        // With no such window there is no window host to tell, so the event goes to the platform's
        // host together with the label.
        host().window_event(label, event);
        return event;
    }
    fake_window(found)->host().window_event(event);
    // Closing follows the host's answer: if it set close_prevented the window stays, otherwise it
    // goes and Destroyed follows CloseRequested.
    if (kind == WindowEvent::Kind::CloseRequested && !event.close_prevented) fake_window(found)->gone();
    return event;
}

bool FakePlatform::navigation_request(const std::string& webview, const NavigationRequest& request) {
    auto* host = find_webview_host(webview);
    // An unknown web view gives false, the same answer as a refusal, so a test should make sure
    // that the label exists.
    return host != nullptr && host->navigation_requested(request);
}

bool FakePlatform::media_request(const std::string& webview) {
    auto* host = find_webview_host(webview);
    return host != nullptr && host->media_requested();
}

void FakePlatform::new_window_request(const std::string& webview, const std::string& url,
                                      std::optional<bool> user_gesture) {
    if (auto* host = find_webview_host(webview)) host->new_window_requested(url, user_gesture);
}

void FakePlatform::webview_failure(const std::string& webview, const std::string& error) {
    if (auto* host = find_webview_host(webview)) host->webview_failed(error);
}

void FakePlatform::set_webviews_pending(bool pending) {
    // This applies to windows made from now on; webview_ready ends the pending state of one
    // existing window.
    webviews_pending_ = pending;
}

void FakePlatform::webview_ready(const std::string& webview) {
    auto* window = find_window(webview);
    if (window == nullptr) return;
    // The flag is cleared before the host is called, so the host already sees the web view as
    // ready.
    fake_window(window)->set_pending(false);
    if (auto* host = find_webview_host(webview)) host->webview_ready();
}

bool FakePlatform::load_ended(const std::string& webview, const LoadReport& report) {
    auto* host = find_webview_host(webview);
    return host != nullptr && host->load_ended(report);
}

void FakePlatform::renderer_responsive(const std::string& webview) {
    if (auto* host = find_webview_host(webview)) host->renderer_responsive();
}

bool FakePlatform::document_replaced(const std::string& webview, const std::string& page_url) {
    auto* host = find_webview_host(webview);
    return host != nullptr && host->document_replaced(page_url);
}

bool FakePlatform::engine_error_page(const std::string& webview, const std::string& url) {
    auto* host = find_webview_host(webview);
    return host != nullptr && host->engine_error_page(url);
}

void FakePlatform::engine_failed(const std::string& webview, const std::string& error) {
    if (auto* host = find_webview_host(webview)) host->engine_failed(error);
}

void FakePlatform::set_recreate_fails(bool fails) {
    recreate_fails_ = fails;
}

void FakePlatform::retry_asked(const std::string& webview) {
    if (auto* host = find_webview_host(webview)) host->retry_asked();
}

void FakePlatform::set_loads_fail(const std::string& webview, std::optional<LoadFailure> failure) {
    std::lock_guard lock(mutex_);
    // A failure holds for each later load of the web view until nullopt removes it.
    if (failure) {
        failing_loads_[webview] = std::move(*failure);
    } else {
        failing_loads_.erase(webview);
    }
}

std::optional<LoadFailure> FakePlatform::load_failure(const std::string& webview) const {
    std::lock_guard lock(mutex_);
    auto it = failing_loads_.find(webview);
    if (it == failing_loads_.end()) return std::nullopt;
    // Returned by value, so the caller can use and change it after the lock is released.
    return it->second;
}

bool FakePlatform::load_failed(const std::string& webview, const LoadFailure& failure) {
    auto* host = find_webview_host(webview);
    return host != nullptr && host->load_failed(failure);
}

void FakePlatform::process_failed(const std::string& webview, ProcessFailure failure) {
    if (auto* host = find_webview_host(webview)) host->process_failed(failure);
}

void FakePlatform::network_up() {
    std::function<void()> on_up;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied, not moved, so it can fire again the next time. It is posted with
        // the lock released, because posting wakes the queue and the wake callback takes the same
        // mutex.
        on_up = on_network_up_;
    }
    if (on_up) (void)queue_.post(std::move(on_up));
    settle();
}

// Stops at the first round that runs nothing, or after 16 rounds, so tasks that keep posting new
// ones cannot hang the test.
void FakePlatform::settle() {
    // What recovery carries out is posted in turn; each round runs the
    // posts of the one before.
    for (int round = 0; round < 16 && run_pending() > 0; ++round) {
    }
}

std::vector<std::chrono::milliseconds> FakePlatform::pending_timers() const {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> out;
    for (const auto& timer : timers_) out.push_back(timer.first);
    return out;
}

std::size_t FakePlatform::fire_timers() {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the list first, so a timer started by one of these tasks waits for the
        // next call. The delays are not waited for: a timer of 500 ms and one of 5 s fire
        // together, in the order they were started.
        due.swap(timers_);
    }
    for (auto& timer : due) (void)queue_.post(std::move(timer.second));
    settle();
    return due.size();
}

Status FakePlatform::start_timer(std::chrono::milliseconds delay, std::function<void()> task) {
    // The delay is the target of the request, so a failure can be set for one length, such as
    // "500". record takes the mutex itself, so the lock is taken only after it returns.
    if (auto st = record("timer", std::to_string(delay.count())); !st) return st;
    std::lock_guard lock(mutex_);
    timers_.emplace_back(delay, std::move(task));
    return {};
}

Status FakePlatform::watch_network(std::function<void()> on_up) {
    if (auto st = record("watch_network", "system"); !st) return st;
    std::lock_guard lock(mutex_);
    on_network_up_ = std::move(on_up);
    return {};
}

void FakePlatform::menu_event(const std::string& item_id) {
    host().menu_event(item_id);
}

void FakePlatform::tray_event(const std::string& tray_id, const TrayEvent& event) {
    host().tray_event(tray_id, event);
}

PlatformTraits FakePlatform::platform_traits() const {
    std::lock_guard lock(mutex_);
    return traits_;
}

// Does not block as a real loop would: it runs the start hook and one pass of the queue, then
// returns kStillRunning. The test drives the rest through run_pending or run_until.
int FakePlatform::run_loop(std::function<void()> on_start) {
    (void)record("run", "loop");
    on_start();
    run_pending();
    return kStillRunning;
}

Status FakePlatform::post_to_loop(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Posts are not logged, and a failure for them is found only under the target "*".
        auto it = failures_.find({"post", "*"});
        if (it != failures_.end()) return tamo::fail(it->second);
    }
    // The lock has been released by now, because the queue's wake callback takes it again and
    // would otherwise deadlock.
    return queue_.post(std::move(task));
}

Status FakePlatform::quit_loop(int code) {
    // Only the request is logged here; nothing stops the queue, so a test can still run tasks
    // afterwards.
    return record("exit", std::to_string(code));
}

void FakePlatform::on_shutdown() {
    (void)record("shutdown", "all");
}

Status FakePlatform::record(std::string op, std::string target, std::string detail) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> failure;
    // A failure set for the exact target wins over one for "*". The pairs hold copies, so op and
    // target are still whole when they are moved into the log below.
    for (const auto& key : {std::make_pair(op, target), std::make_pair(op, std::string("*"))}) {
        auto it = failures_.find(key);
        if (it != failures_.end()) {
            failure = it->second;
            break;
        }
    }
    requests_.push_back(Request{std::move(op), std::move(target), std::move(detail), failure.has_value()});
    // The qualified name is needed because the member function fail hides the free one in this
    // class.
    if (failure) return tamo::fail(*failure);
    return {};
}

Result<std::unique_ptr<PlatformWindow>> FakePlatform::make_window(const WindowConfig& config,
                                                                  const std::vector<PageScript>& scripts,
                                                                  WebviewHost& host) {
    if (auto st = record("create_window", config.label, config.url.href()); !st)
        return std::unexpected(st.error());
    auto window = std::make_unique<FakeWindowObject>(
        *this, host, FakeWindow{config, scripts, {}, config.visible, false, config.focused});
    // The pending state is set before the load, so the host's load callback already sees it. That
    // callback runs before this function returns, so the caller does not hold the window yet.
    window->set_pending(webviews_pending_);
    window->load(config.url.href());
    return window;
}

Status FakePlatform::make_menu_item(const MenuItemSpec& item) {
    // Builds the text for the log: a checked, disabled item "Mute" with the accelerator "Ctrl+M"
    // reads "Mute [x] disabled Ctrl+M". The item itself is stored whole below.
    std::string detail = item.text;
    if (item.check) detail += item.checked ? " [x]" : " [ ]";
    if (!item.enabled) detail += " disabled";
    if (!item.accelerator.empty()) detail += " " + item.accelerator;
    if (auto st = record("menu_item", item.id, detail); !st) return st;
    std::lock_guard lock(mutex_);
    items_[item.id] = item;
    return {};
}

void FakePlatform::set_tray_shown(bool shown) {
    std::lock_guard lock(mutex_);
    tray_shown_ = shown;
}

bool FakePlatform::tray_shown() const {
    std::lock_guard lock(mutex_);
    return tray_shown_;
}

void FakePlatform::keep_activation_token(std::string token) {
    (void)record("activation_token", token);
}

Status FakePlatform::check_menu_item(const std::string& item_id, bool checked) {
    if (auto st = record("set_checked", item_id, checked ? "true" : "false"); !st) return st;
    std::lock_guard lock(mutex_);
    items_[item_id].checked = checked;
    return {};
}

Status FakePlatform::make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    std::string detail;
    // Joins the ids with commas and none in front, so "open" and "quit" give "open,quit" and an
    // empty menu gives no detail.
    for (const auto& id : item_ids) detail += (detail.empty() ? "" : ",") + id;
    if (auto st = record("menu", menu_id, detail); !st) return st;
    std::lock_guard lock(mutex_);
    menus_[menu_id] = item_ids;
    return {};
}

Result<std::unique_ptr<PlatformTray>> FakePlatform::make_tray(const TraySpec& tray) {
    if (auto st = record("tray", tray.id, tray.tooltip + " menu=" + tray.menu_id); !st) {
        return std::unexpected(st.error());
    }
    {
        std::lock_guard lock(mutex_);
        // The entry is stored before the object is made, so tray finds it as soon as the caller
        // has the tray.
        trays_[tray.id] = FakeTray{tray};
    }
    return std::make_unique<FakeTrayObject>(*this, tray.id);
}

void FakePlatform::tray_gone(const std::string& id) {
    std::lock_guard lock(mutex_);
    trays_.erase(id);
}

}  // namespace tamo::fw::fake
