/*
 * Keeps the windows, menu items, menus and trays under their labels or ids, and runs the event
 * loop from start to final clean-up. The platform-specific work is left to hooks such as
 * run_loop(), make_window() and make_tray(); the code here checks preconditions first and records
 * a new object only once its hook has succeeded. Operations on those objects are refused off the
 * UI thread, while the exit code and the loop's start are guarded by exit_mutex_. close_all() ends
 * everything: it sets closed_, after which no new window or tray can be made.
 */
#include "framework/platform.hpp"

#include "framework/firewall.hpp"
#include "framework/platform_recovery.hpp"

namespace tamo::fw {

// The constructing thread becomes the UI thread, so the object must be created on the thread that
// will call the window functions.
Platform::Platform() : ui_thread_(std::this_thread::get_id()) {}

// Windows before their hosts, as the entries are declared.
Platform::~Platform() = default;

Status Platform::check_ui(bool needs_open) const {
    if (!on_ui_thread()) return fail("called off the UI thread");
    if (needs_open && closed_) return fail("the event loop has ended");
    return {};
}

int Platform::run(std::function<void()> on_start) {
    bool exit_before_start = false;
    {
        std::lock_guard lock(exit_mutex_);
        if (loop_started_) return exit_code_.value_or(0);
        loop_started_ = true;
        // Read under the same lock that sets loop_started_. An exit() call therefore either stored
        // its code earlier and is noticed here, or finds the loop started and asks it to quit; it
        // cannot fall between the two.
        exit_before_start = exit_code_.has_value();
    }
    int code = 0;
    if (exit_before_start) {
        // The loop is never entered in this case, and on_start does not run.
        close_all();
    } else {
        code = run_loop([start = std::move(on_start)] { firewall("loop start", start); });
    }
    std::lock_guard lock(exit_mutex_);
    // A code given to exit() wins over the loop's own result: after exit(3) this returns 3 even if
    // run_loop() returned 0.
    return exit_code_.value_or(code);
}

Status Platform::post(std::function<void()> task) {
    return post_to_loop(std::move(task));
}

Status Platform::exit(int code) {
    std::lock_guard lock(exit_mutex_);
    if (closed_) return fail("the event loop has ended");
    // The first code stands; a later call succeeds without changing it.
    if (exit_code_) return {};
    // Before the loop runs the code is only kept: run() will not start it.
    if (loop_started_) {
        // If the loop cannot be told to quit, the code stays unset, so the caller may try again
        // instead of being taken for a repeated request.
        if (auto quit = quit_loop(code); !quit) return quit;
    }
    exit_code_ = code;
    return {};
}

std::optional<int> Platform::asked_exit_code() const {
    std::lock_guard lock(exit_mutex_);
    return exit_code_;
}

void Platform::shutdown() {
    if (!on_ui_thread()) return;
    // Runs while the windows and trays are still in their tables; close_all() empties both.
    on_shutdown();
    close_all();
}

void Platform::close_all() {
    if (closed_) return;
    // Set before anything is destroyed. A nested call then returns at once, and window_gone()
    // posts nothing for the windows destroyed in the loop below.
    closed_ = true;
    trays_.clear();
    // Entries stay until every window is gone: a host that hears one
    // Destroyed may still ask about the others.
    for (auto& [label, entry] : windows_) {
        if (entry.window->alive()) (void)entry.window->destroy();
    }
    windows_.clear();
    on_closed();
}

void Platform::window_gone(const std::string& label) {
    if (closed_) return;
    // Not from inside the window's own destruction: posted. A post that
    // fails leaves the entry to close_all().
    (void)post_to_loop([this, label] {
        // The label is looked up again when the task runs. By then create_window() may have put a
        // new window under it, and the alive() test keeps that one from being erased.
        auto it = windows_.find(label);
        if (it != windows_.end() && !it->second.window->alive()) windows_.erase(it);
    });
}

PlatformWindow* Platform::find_window(const std::string& label) const {
    auto it = windows_.find(label);
    // An entry can outlive its window until the posted clean-up runs, so a dead window counts as
    // absent.
    if (it == windows_.end() || !it->second.window->alive()) return nullptr;
    return it->second.window.get();
}

WebviewHost* Platform::find_webview_host(const std::string& label) const {
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second.window->alive()) return nullptr;
    return it->second.host.get();
}

Result<PlatformWindow*> Platform::window(const std::string& label) const {
    // The loop need not be open here: after close_all() the table is empty, and the caller gets
    // the "no window" error.
    if (auto st = check_ui(); !st) return std::unexpected(st.error());
    auto* found = find_window(label);
    if (found == nullptr) return fail("no window " + label);
    return found;
}

// Every window holds one web view under its own label.
Result<PlatformWindow*> Platform::webview(const std::string& label) const {
    if (auto st = check_ui(); !st) return std::unexpected(st.error());
    auto* found = find_window(label);
    if (found == nullptr) return fail("no web view " + label);
    return found;
}

Status Platform::create_window(const WindowConfig& config, const std::vector<PageScript>& scripts) {
    if (auto st = check_ui(true); !st) return st;
    if (config.label.empty()) return fail("a window needs a label");
    auto it = windows_.find(config.label);
    if (it != windows_.end()) {
        if (it->second.window->alive()) return fail("a window labelled " + config.label + " exists");
        // The posted clean-up for the old window may not have run yet; erasing its entry now lets
        // the label be used again, as emplace() would not replace it.
        windows_.erase(it);
    }
    // Created first because make_window() takes it by reference. It lives on the heap, so its
    // address stays the same when the pointer moves into the entry.
    auto host = std::make_unique<WebviewHost>(host_, config.label);
    std::unique_ptr<WindowRecovery> recovery;
    if (config.recovery) {
        recovery = std::make_unique<WindowRecovery>(*this, config.label, *config.recovery);
        // The host gets a plain pointer while the entry owns the recovery object. It is set before
        // make_window(), so a failure reported during creation already has a receiver.
        host->set_failure_sink(recovery.get());
    }
    auto made = make_window(config, scripts, *host);
    if (!made) return std::unexpected(made.error());
    windows_.emplace(config.label, WindowEntry{std::move(host), std::move(recovery), std::move(*made)});
    if (config.recovery && !watching_network_) {
        // Set before the attempt and not reset, so the network is watched at most once, from the
        // first window with recovery, and a failed attempt is not repeated.
        watching_network_ = true;
        // A backend that cannot watch it (or does not yet) leaves the
        // pauses alone to bring the page back.
        (void)watch_network([this] { network_up(); });
    }
    return {};
}

Status Platform::use_activation_token(const std::string& token) {
    if (auto st = check_ui(true); !st) return st;
    keep_activation_token(token);
    return {};
}

Status Platform::show_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    auto done = (*w)->show();
    // Reported only after success, here and after unminimize and focus; hiding a window does not
    // report it.
    if (done) window_forward(label);
    return done;
}

Status Platform::hide_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->hide();
}

Status Platform::unminimize_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    auto done = (*w)->unminimize();
    if (done) window_forward(label);
    return done;
}

Status Platform::focus_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    auto done = (*w)->focus();
    if (done) window_forward(label);
    return done;
}

Result<bool> Platform::is_visible(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->visible();
}

Result<bool> Platform::is_minimized(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->minimized();
}

Status Platform::destroy_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->destroy();
}

Status Platform::navigate(const std::string& webview_label, const Url& url) {
    auto w = webview(webview_label);
    if (!w) return std::unexpected(w.error());
    return (*w)->navigate(url);
}

Status Platform::evaluate_script(const std::string& webview_label, const std::string& script) {
    auto w = webview(webview_label);
    if (!w) return std::unexpected(w.error());
    return (*w)->evaluate_script(script);
}

Status Platform::create_menu_item(const MenuItemSpec& item) {
    if (auto st = check_ui(); !st) return st;
    if (item.id.empty()) return fail("a menu item needs an id");
    if (items_.contains(item.id)) return fail("a menu item with id " + item.id + " exists");
    if (auto st = make_menu_item(item); !st) return st;
    // Recorded after the backend has made the item, so a failed attempt leaves the id free for
    // another.
    items_.emplace(item.id, item);
    return {};
}

Status Platform::set_checked(const std::string& item_id, bool checked) {
    if (auto st = check_ui(); !st) return st;
    auto it = items_.find(item_id);
    if (it == items_.end()) return fail("no menu item " + item_id);
    if (!it->second.check) return fail("the menu item " + item_id + " has no check mark");
    if (auto st = check_menu_item(item_id, checked); !st) return st;
    // The stored mark changes only once the backend has accepted it, which keeps the two in step.
    it->second.checked = checked;
    return {};
}

Status Platform::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    if (auto st = check_ui(); !st) return st;
    if (menus_.contains(menu_id)) return fail("a menu with id " + menu_id + " exists");
    // All ids are checked before the backend is called, so an unknown one does not leave a
    // half-built menu behind.
    for (const auto& id : item_ids) {
        if (!items_.contains(id)) return fail("no menu item " + id);
    }
    if (auto st = make_menu(menu_id, item_ids); !st) return st;
    menus_.insert(menu_id);
    return {};
}

Result<bool> Platform::tray_shown(const std::string& id) {
    if (auto st = check_ui(true); !st) return std::unexpected(st.error());
    auto it = trays_.find(id);
    if (it == trays_.end()) return fail("no tray " + id);
    return it->second->shown();
}

Status Platform::create_tray(const TraySpec& tray) {
    if (auto st = check_ui(true); !st) return st;
    if (tray.id.empty()) return fail("a tray needs an id");
    if (trays_.contains(tray.id)) return fail("a tray with id " + tray.id + " exists");
    // An empty menu_id means a tray without a menu. Otherwise the order is items, then the menu,
    // then the tray, as each step looks up what the one before it recorded.
    if (!tray.menu_id.empty() && !menus_.contains(tray.menu_id)) return fail("no menu " + tray.menu_id);
    auto made = make_tray(tray);
    if (!made) return std::unexpected(made.error());
    trays_.emplace(tray.id, std::move(*made));
    return {};
}

}  // namespace tamo::fw
