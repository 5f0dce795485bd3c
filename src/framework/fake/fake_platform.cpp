#include "framework/fake/fake_platform.hpp"

#include <algorithm>

namespace tamo::fw::fake {

std::string Request::text() const {
    std::string t = op + " " + target;
    if (!detail.empty()) t += " " + detail;
    if (failed) t += " (failed)";
    return t;
}

FakePlatform::FakePlatform()
    : queue_([this] {
          {
              std::lock_guard lock(mutex_);
              wake_ = true;
          }
          posted_.notify_all();
          return true;
      }) {}

void FakePlatform::fail(std::string op, std::string target, std::string message) {
    std::lock_guard lock(mutex_);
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
        if (r.op == "eval" && r.target == webview && !r.failed) out.push_back(r.detail);
    }
    return out;
}

const FakeWindow* FakePlatform::window(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
}

const FakeTray* FakePlatform::tray(const std::string& id) const {
    auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : &it->second;
}

std::optional<MenuItemSpec> FakePlatform::menu_item(const std::string& id) const {
    auto it = items_.find(id);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> FakePlatform::menu(const std::string& id) const {
    auto it = menus_.find(id);
    return it == menus_.end() ? std::vector<std::string>{} : it->second;
}

void FakePlatform::set_minimized(const std::string& label, bool minimized) {
    auto it = windows_.find(label);
    if (it != windows_.end()) it->second.minimized = minimized;
}

std::size_t FakePlatform::run_pending() {
    return queue_.run_pending();
}

bool FakePlatform::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_pending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return wake_; })) return false;
        wake_ = false;
    }
}

std::optional<int> FakePlatform::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

WebviewSource FakePlatform::source(const std::string& webview) const {
    auto it = windows_.find(webview);
    return WebviewSource{webview, webview, it == windows_.end() ? std::string() : it->second.url};
}

ResponseSlot FakePlatform::page_request(const std::string& webview, HttpRequest request) {
    auto slot = std::make_shared<std::optional<HttpResponse>>();
    if (host_) {
        host_->on_ipc_request(source(webview), std::move(request),
                              [slot](HttpResponse r) { *slot = std::move(r); });
    }
    return slot;
}

void FakePlatform::page_message(const std::string& webview, std::string message) {
    if (host_) host_->on_ipc_message(source(webview), std::move(message));
}

void FakePlatform::load_page(const std::string& webview, const std::string& url) {
    auto it = windows_.find(webview);
    if (it != windows_.end()) it->second.url = url;
    if (host_) host_->on_page_load(webview);
}

WindowEvent FakePlatform::window_event(const std::string& label, WindowEvent::Kind kind) {
    WindowEvent event;
    event.kind = kind;
    if (host_) host_->on_window_event(label, event);
    if (kind == WindowEvent::Kind::CloseRequested && !event.close_prevented) {
        windows_.erase(label);
        WindowEvent destroyed;
        destroyed.kind = WindowEvent::Kind::Destroyed;
        if (host_) host_->on_window_event(label, destroyed);
    }
    return event;
}

void FakePlatform::menu_event(const std::string& item_id) {
    if (host_) host_->on_menu_event(item_id);
}

void FakePlatform::tray_event(const std::string& tray_id, const TrayEvent& event) {
    if (host_) host_->on_tray_event(tray_id, event);
}

PlatformTraits FakePlatform::traits() const {
    std::lock_guard lock(mutex_);
    return traits_;
}

int FakePlatform::run(std::function<void()> on_start) {
    (void)record("run", "loop");
    on_start();
    run_pending();
    return exit_code().value_or(kStillRunning);
}

Status FakePlatform::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        auto it = failures_.find({"post", "*"});
        if (it != failures_.end()) return tamo::fail(it->second);
    }
    return queue_.post(std::move(task));
}

Status FakePlatform::exit(int code) {
    if (auto st = record("exit", std::to_string(code)); !st) return st;
    std::lock_guard lock(mutex_);
    if (!exit_code_) exit_code_ = code;
    return {};
}

void FakePlatform::shutdown() {
    (void)record("shutdown", "all");
    windows_.clear();
    trays_.clear();
}

Status FakePlatform::record(std::string op, std::string target, std::string detail) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> failure;
    for (const auto& key : {std::make_pair(op, target), std::make_pair(op, std::string("*"))}) {
        auto it = failures_.find(key);
        if (it != failures_.end()) {
            failure = it->second;
            break;
        }
    }
    requests_.push_back(Request{std::move(op), std::move(target), std::move(detail), failure.has_value()});
    if (failure) return tamo::fail(*failure);
    return {};
}

Status FakePlatform::window_request(const char* op, const std::string& label,
                                    const std::function<void(FakeWindow&)>& apply) {
    if (auto st = record(op, label); !st) return st;
    auto it = windows_.find(label);
    if (it == windows_.end()) return tamo::fail("no window " + label);
    apply(it->second);
    return {};
}

Status FakePlatform::create_window(const WindowConfig& config, const std::vector<PageScript>& scripts) {
    if (auto st = record("create_window", config.label, config.url.href()); !st) return st;
    if (windows_.contains(config.label)) return tamo::fail("a window labelled " + config.label + " exists");
    FakeWindow w{config, scripts, config.url.href(), config.visible, false, config.focused};
    windows_[config.label] = std::move(w);
    if (host_) host_->on_page_load(config.label);
    return {};
}

Status FakePlatform::show_window(const std::string& label) {
    return window_request("show", label, [](FakeWindow& w) { w.visible = true; });
}

Status FakePlatform::hide_window(const std::string& label) {
    return window_request("hide", label, [](FakeWindow& w) { w.visible = false; });
}

Status FakePlatform::unminimize_window(const std::string& label) {
    return window_request("unminimize", label, [](FakeWindow& w) { w.minimized = false; });
}

Status FakePlatform::focus_window(const std::string& label) {
    return window_request("focus", label, [](FakeWindow& w) { w.focused = true; });
}

Result<bool> FakePlatform::is_visible(const std::string& label) {
    bool visible = false;
    if (auto st = window_request("is_visible", label, [&](FakeWindow& w) { visible = w.visible; }); !st) {
        return std::unexpected(st.error());
    }
    return visible;
}

Result<bool> FakePlatform::is_minimized(const std::string& label) {
    bool minimized = false;
    if (auto st = window_request("is_minimized", label, [&](FakeWindow& w) { minimized = w.minimized; });
        !st) {
        return std::unexpected(st.error());
    }
    return minimized;
}

Status FakePlatform::destroy_window(const std::string& label) {
    if (auto st = window_request("destroy", label, [](FakeWindow&) {}); !st) return st;
    windows_.erase(label);
    WindowEvent destroyed;
    destroyed.kind = WindowEvent::Kind::Destroyed;
    if (host_) host_->on_window_event(label, destroyed);
    return {};
}

Status FakePlatform::navigate(const std::string& webview_label, const Url& url) {
    if (auto st = record("navigate", webview_label, url.href()); !st) return st;
    auto it = windows_.find(webview_label);
    if (it == windows_.end()) return tamo::fail("no web view " + webview_label);
    it->second.url = url.href();
    if (host_) host_->on_page_load(webview_label);
    return {};
}

Status FakePlatform::evaluate_script(const std::string& webview_label, const std::string& script) {
    if (auto st = record("eval", webview_label, script); !st) return st;
    if (!windows_.contains(webview_label)) return tamo::fail("no web view " + webview_label);
    return {};
}

Status FakePlatform::create_menu_item(const MenuItemSpec& item) {
    std::string detail = item.text;
    if (item.check) detail += item.checked ? " [x]" : " [ ]";
    if (!item.enabled) detail += " disabled";
    if (!item.accelerator.empty()) detail += " " + item.accelerator;
    if (auto st = record("menu_item", item.id, detail); !st) return st;
    items_[item.id] = item;
    return {};
}

Status FakePlatform::set_checked(const std::string& item_id, bool checked) {
    if (auto st = record("set_checked", item_id, checked ? "true" : "false"); !st) return st;
    auto it = items_.find(item_id);
    if (it == items_.end() || !it->second.check) return tamo::fail("no check item " + item_id);
    it->second.checked = checked;
    return {};
}

Status FakePlatform::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    std::string detail;
    for (const auto& id : item_ids) detail += (detail.empty() ? "" : ",") + id;
    if (auto st = record("menu", menu_id, detail); !st) return st;
    for (const auto& id : item_ids) {
        if (!items_.contains(id)) return tamo::fail("no menu item " + id);
    }
    menus_[menu_id] = item_ids;
    return {};
}

Status FakePlatform::create_tray(const TraySpec& tray) {
    if (auto st = record("tray", tray.id, tray.tooltip + " menu=" + tray.menu_id); !st) return st;
    if (!tray.menu_id.empty() && !menus_.contains(tray.menu_id)) return tamo::fail("no menu " + tray.menu_id);
    trays_[tray.id] = FakeTray{tray};
    return {};
}

}  // namespace tamo::fw::fake
