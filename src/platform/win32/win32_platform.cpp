#include "platform/win32/win32_platform.hpp"

#include <cstdio>

#include "platform/win32/win32_firewall.hpp"
#include "platform/win32/win32_menu.hpp"
#include "platform/win32/win32_tray.hpp"
#include "platform/win32/win32_ui_link.hpp"
#include "platform/win32/win32_window.hpp"

namespace tamo::platform::win32 {
namespace {

Status not_on_ui_thread() {
    return fail("called off the UI thread");
}

// The executable's icon resource (id 1), at the system's size for `metric`.
IconHandle resource_icon(int metric_x, int metric_y) {
    return IconHandle(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(metric_x), GetSystemMetrics(metric_y), 0)));
}

}  // namespace

Result<std::unique_ptr<Win32Platform>> Win32Platform::create(Win32PlatformOptions options) {
    if (!options.make_content) return fail("no way to fill a window was given");
    auto ui = Win32UiLink::create();
    if (!ui) return std::unexpected(ui.error());
    std::unique_ptr<Win32Platform> self(new Win32Platform(std::move(options), std::move(*ui)));
    if (self->options_.window_icon) {
        auto large = icon_from_image(*self->options_.window_icon, GetSystemMetrics(SM_CXICON));
        if (!large) return fail("window icon: " + large.error().message);
        auto small = icon_from_image(*self->options_.window_icon, GetSystemMetrics(SM_CXSMICON));
        if (!small) return fail("window icon: " + small.error().message);
        self->large_icon_ = std::move(*large);
        self->small_icon_ = std::move(*small);
    } else {
        self->large_icon_ = resource_icon(SM_CXICON, SM_CYICON);
        self->small_icon_ = resource_icon(SM_CXSMICON, SM_CYSMICON);
    }
    return self;
}

Win32Platform::Win32Platform(Win32PlatformOptions options, std::unique_ptr<Win32UiLink> ui)
    : options_(std::move(options)), ui_(std::move(ui)), menus_(std::make_unique<Win32Menus>()) {}

Win32Platform::~Win32Platform() {
    tear_down();
    host_.set(nullptr);
}

int Win32Platform::run(std::function<void()> on_start) {
    if (ran_ || torn_down_) return 0;
    ran_ = true;
    // An exit asked for before the loop: it never starts.
    if (auto code = ui_->quit_code()) {
        tear_down();
        return *code;
    }
    if (auto opened = ui_->open(); !opened) {
        std::fprintf(stderr, "tamo: the event loop cannot start: %s\n", opened.error().message.c_str());
        tear_down();
        return 1;
    }
    // Before anything already posted: the framework expects its windows to
    // exist first.
    firewall("loop start", [&on_start] { on_start(); });
    const int code = ui_->run_loop();
    tear_down();
    return code;
}

Status Win32Platform::post(std::function<void()> task) {
    return ui_->post(std::move(task));
}

Status Win32Platform::exit(int code) {
    return ui_->quit(code);
}

void Win32Platform::shutdown() {
    if (ui_->on_ui_thread()) tear_down();
}

void Win32Platform::tear_down() {
    if (torn_down_) return;
    torn_down_ = true;
    trays_.clear();
    for (auto& [label, window] : windows_) window->destroy();
    windows_.clear();
    menus_->clear();
    ui_->close();
}

void Win32Platform::on_window_destroyed(const std::string& label) {
    if (torn_down_) return;
    // Not from inside the window's own WM_DESTROY.
    (void)ui_->post([this, label] {
        auto it = windows_.find(label);
        if (it != windows_.end() && !it->second->alive()) windows_.erase(it);
    });
}

Result<Win32Window*> Win32Platform::window(const std::string& label) {
    if (!ui_->on_ui_thread()) return std::unexpected(not_on_ui_thread().error());
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second->alive()) return fail("no window " + label);
    return it->second.get();
}

Status Win32Platform::create_window(const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    if (torn_down_) return fail("the event loop has ended");
    auto it = windows_.find(config.label);
    if (it != windows_.end()) {
        if (it->second->alive()) return fail("a window labelled " + config.label + " exists");
        windows_.erase(it);
    }
    auto window = Win32Window::create(config, scripts, options_.make_content,
                                      WindowIcons{large_icon_.get(), small_icon_.get()}, host_,
                                      [this](const std::string& label) { on_window_destroyed(label); });
    if (!window) return std::unexpected(window.error());
    windows_.emplace(config.label, std::move(*window));
    return {};
}

Status Win32Platform::show_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->show();
    return {};
}

Status Win32Platform::hide_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->hide();
    return {};
}

Status Win32Platform::unminimize_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->unminimize();
    return {};
}

Status Win32Platform::focus_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->focus();
}

Result<bool> Win32Platform::is_visible(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->visible();
}

Result<bool> Win32Platform::is_minimized(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->minimized();
}

Status Win32Platform::destroy_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->destroy();
    return {};
}

Status Win32Platform::navigate(const std::string& webview_label, const Url& url) {
    auto w = window(webview_label);
    if (!w || (*w)->content() == nullptr) return fail("no web view " + webview_label);
    return (*w)->content()->navigate(url.href());
}

Status Win32Platform::evaluate_script(const std::string& webview_label, const std::string& script) {
    auto w = window(webview_label);
    if (!w || (*w)->content() == nullptr) return fail("no web view " + webview_label);
    return (*w)->content()->evaluate_script(script);
}

Status Win32Platform::create_menu_item(const fw::MenuItemSpec& item) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->create_item(item);
}

Status Win32Platform::set_checked(const std::string& item_id, bool checked) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->set_checked(item_id, checked);
}

Status Win32Platform::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->create_menu(menu_id, item_ids);
}

Status Win32Platform::create_tray(const fw::TraySpec& tray) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    if (torn_down_) return fail("the event loop has ended");
    if (trays_.contains(tray.id)) return fail("a tray with id " + tray.id + " exists");
    auto created = Win32Tray::create(tray, *menus_, host_);
    if (!created) return std::unexpected(created.error());
    trays_.emplace(tray.id, std::move(*created));
    return {};
}

}  // namespace tamo::platform::win32
