#include <cstdio>

#include "framework/app.hpp"
#include "framework/fatal.hpp"

namespace tamo::fw {

Status AppHandle::post(std::function<void()> task) const {
    return app_->platform_.post(std::move(task));
}

Status AppHandle::spawn(std::function<void()> task) const {
    return app_->tasks_.spawn(std::move(task));
}

EventBus& AppHandle::events() const {
    return app_->events_;
}

ChannelStore& AppHandle::channels() const {
    return app_->channels_;
}

Status AppHandle::exit(int code) const {
    return app_->platform_.exit(code);
}

void AppHandle::cleanup_and_exit(int code) const {
    app_->platform_.shutdown();
    immediate_exit(code);
}

bool AppHandle::has_window(std::string_view label) const {
    std::lock_guard lock(app_->windows_mutex_);
    return app_->windows_.contains(label);
}

bool AppHandle::on_ui_thread() const {
    return app_->on_ui_thread();
}

Status AppHandle::show_window(const std::string& label) const {
    return app_->ui_call([label](Platform& p) { return p.show_window(label); });
}

Status AppHandle::hide_window(const std::string& label) const {
    return app_->ui_call([label](Platform& p) { return p.hide_window(label); });
}

Status AppHandle::unminimize_window(const std::string& label) const {
    return app_->ui_call([label](Platform& p) { return p.unminimize_window(label); });
}

Status AppHandle::focus_window(const std::string& label) const {
    return app_->ui_call([label](Platform& p) { return p.focus_window(label); });
}

Status AppHandle::use_activation_token(const std::string& token) const {
    return app_->ui_call([token](Platform& p) { return p.use_activation_token(token); });
}

Result<bool> AppHandle::tray_shown(const std::string& id) const {
    if (!app_->on_ui_thread()) return fail("called off the UI thread");
    return app_->platform_.tray_shown(id);
}

Status AppHandle::navigate(const std::string& webview_label, const Url& url) const {
    return app_->ui_call([webview_label, url](Platform& p) { return p.navigate(webview_label, url); });
}

Status AppHandle::evaluate_script(const std::string& webview_label, const std::string& script) const {
    return app_->ui_call(
        [webview_label, script](Platform& p) { return p.evaluate_script(webview_label, script); });
}

Status AppHandle::set_checked(const std::string& item_id, bool checked) const {
    return app_->ui_call([item_id, checked](Platform& p) { return p.set_checked(item_id, checked); });
}

Result<bool> AppHandle::is_visible(const std::string& label) const {
    return app_->platform_.is_visible(label);
}

Result<bool> AppHandle::is_minimized(const std::string& label) const {
    return app_->platform_.is_minimized(label);
}

Status AppHandle::create_window(const WindowConfig& config) const {
    return app_->create_window(config);
}

Status AppHandle::create_menu_item(const MenuItemSpec& item) const {
    return app_->platform_.create_menu_item(item);
}

Status AppHandle::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) const {
    return app_->platform_.create_menu(menu_id, item_ids);
}

Status AppHandle::create_tray(const TraySpec& tray, TrayHandlers handlers) const {
    if (auto st = app_->platform_.create_tray(tray); !st) return st;
    if (handlers.on_menu) app_->menu_handlers_.push_back(std::move(handlers.on_menu));
    app_->tray_handlers_[tray.id] = std::move(handlers.on_tray);
    return {};
}

Service* AppHandle::service(std::string_view name) const {
    return app_->find_service(name);
}

const AppSettings& AppHandle::settings() const {
    return app_->settings_;
}

}  // namespace tamo::fw
