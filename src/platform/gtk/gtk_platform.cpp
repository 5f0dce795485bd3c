#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>

#include "framework/names.hpp"
#include "platform/gtk/gtk_firewall.hpp"
#include "platform/gtk/gtk_image.hpp"
#include "platform/gtk/gtk_menu.hpp"
#include "platform/gtk/gtk_tls.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/gtk_ui_link.hpp"
#include "platform/gtk/gtk_web_context.hpp"
#include "platform/gtk/gtk_webview.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/gtk_xdg_dirs.hpp"

namespace tamo::platform::gtk {
namespace {

Status not_on_ui_thread() {
    return fail("called off the UI thread");
}

using StartTask = std::function<void()>;

gboolean run_start(gpointer data) {
    firewall("loop start", [data] { (*static_cast<StartTask*>(data))(); });
    return G_SOURCE_REMOVE;
}

void release_start(gpointer data) {
    delete static_cast<StartTask*>(data);
}

}  // namespace

Result<std::unique_ptr<GtkPlatform>> GtkPlatform::create(GtkPlatformOptions options) {
    std::filesystem::path data_dir = options.data_dir;
    if (data_dir.empty()) {
        if (options.identifier.empty()) return fail("no application identifier to name the profile folder");
        auto home = data_home();
        if (!home) return std::unexpected(home.error());
        data_dir = *home / options.identifier;
    }
    // Before GTK starts: the window manager's class name is taken from it.
    if (!options.identifier.empty()) g_set_prgname(options.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    if (options.window_icon) {
        auto icon = pixbuf_from_image(*options.window_icon);
        if (!icon) return fail("window icon: " + icon.error().message);
        gtk_window_set_default_icon(icon->get());
    }
    std::unique_ptr<GtkPlatform> self(new GtkPlatform(std::move(options), std::move(data_dir)));
    if (!self->options_.extra_ca_cert.empty()) {
        // Loaded now, so a development build with a wrong path fails at once.
        auto anchors = TlsAnchors::load(self->options_.extra_ca_cert);
        if (!anchors) return std::unexpected(anchors.error());
        self->anchors_ = std::make_unique<TlsAnchors>(std::move(*anchors));
    }
    return self;
}

GtkPlatform::GtkPlatform(GtkPlatformOptions options, std::filesystem::path data_dir)
    : options_(std::move(options)),
      data_dir_(std::move(data_dir)),
      ui_(GtkUiLink::create()),
      menus_(std::make_unique<GtkMenus>(host_)) {}

GtkPlatform::~GtkPlatform() {
    tear_down();
    host_.set(nullptr);
    menus_.reset();
    web_context_.reset();
}

fw::PlatformTraits GtkPlatform::traits() const {
    fw::PlatformTraits t;
    t.os_name = "linux";
    t.path_separator = "/";
    t.path_delimiter = ":";
    // WebKitGTK serves custom schemes itself: "tamoipc://localhost/...".
    t.localhost_protocols = false;
    t.http_scheme = "http";
    // The handler is taken when the script installs it, so a page that
    // replaces window.webkit later does not intercept the channel.
    t.message_post_js = "(function () { const handler = window.webkit.messageHandlers." +
                        message_handler_name() +
                        "; return function (message) { handler.postMessage(message); }; })()";
    return t;
}

int GtkPlatform::run(std::function<void()> on_start) {
    {
        std::lock_guard lock(loop_mutex_);
        if (ran_) return exit_code_.value_or(0);
        ran_ = true;
        // An exit asked for before the loop: it never starts.
        if (!exit_code_) loop_ = g_main_loop_new(nullptr, FALSE);
    }
    if (loop_ != nullptr) {
        // Before anything already posted, as the framework expects its
        // windows to exist first.
        g_idle_add_full(G_PRIORITY_HIGH, &run_start, new StartTask(std::move(on_start)), &release_start);
        g_main_loop_run(loop_);
        std::lock_guard lock(loop_mutex_);
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    tear_down();
    std::lock_guard lock(loop_mutex_);
    return exit_code_.value_or(0);
}

Status GtkPlatform::post(std::function<void()> task) {
    return ui_->post(std::move(task));
}

Status GtkPlatform::exit(int code) {
    std::lock_guard lock(loop_mutex_);
    if (ran_ && loop_ == nullptr) return fail("the event loop has ended");
    // The first request decides the code.
    if (!exit_code_) exit_code_ = code;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    return {};
}

void GtkPlatform::shutdown() {
    if (ui_->on_ui_thread()) tear_down();
}

void GtkPlatform::tear_down() {
    if (torn_down_) return;
    torn_down_ = true;
    ui_->close();
    trays_.clear();
    for (auto& [label, window] : windows_) window->destroy();
    windows_.clear();
}

void GtkPlatform::on_window_destroyed(const std::string& label) {
    if (torn_down_) return;
    // Not from inside the window's own destroy signal.
    (void)ui_->post([this, label] {
        auto it = windows_.find(label);
        if (it != windows_.end() && !it->second->alive()) windows_.erase(it);
    });
}

Result<GtkShellWindow*> GtkPlatform::window(const std::string& label) {
    if (!ui_->on_ui_thread()) return std::unexpected(not_on_ui_thread().error());
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second->alive()) return fail("no window " + label);
    return it->second.get();
}

Status GtkPlatform::ensure_web_context() {
    if (web_context_) return {};
    auto context = GtkWebContext::create(data_dir_, std::move(anchors_), ui_, host_);
    if (!context) return std::unexpected(context.error());
    web_context_ = std::move(*context);
    if (!options_.extra_ca_host.empty()) web_context_->trust_host(options_.extra_ca_host);
    return {};
}

Status GtkPlatform::create_window(const fw::WindowConfig& config,
                                  const std::vector<fw::PageScript>& scripts) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    if (torn_down_) return fail("the event loop has ended");
    auto it = windows_.find(config.label);
    if (it != windows_.end()) {
        if (it->second->alive()) return fail("a window labelled " + config.label + " exists");
        windows_.erase(it);
    }
    if (auto st = ensure_web_context(); !st) return st;
    if (options_.extra_ca_host.empty() && config.url.host) web_context_->trust_host(*config.url.host);
    auto window = GtkShellWindow::create(config, scripts, *web_context_, host_,
                                         [this](const std::string& label) { on_window_destroyed(label); });
    if (!window) return std::unexpected(window.error());
    windows_.emplace(config.label, std::move(*window));
    return {};
}

Status GtkPlatform::show_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->show();
    return {};
}

Status GtkPlatform::hide_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->hide();
    return {};
}

Status GtkPlatform::unminimize_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->unminimize();
    return {};
}

Status GtkPlatform::focus_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->focus();
    return {};
}

Result<bool> GtkPlatform::is_visible(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->visible();
}

Result<bool> GtkPlatform::is_minimized(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    return (*w)->minimized();
}

Status GtkPlatform::destroy_window(const std::string& label) {
    auto w = window(label);
    if (!w) return std::unexpected(w.error());
    (*w)->destroy();
    return {};
}

Status GtkPlatform::navigate(const std::string& webview_label, const Url& url) {
    auto w = window(webview_label);
    if (!w) return fail("no web view " + webview_label);
    (*w)->webview().load(url.href());
    return {};
}

Status GtkPlatform::evaluate_script(const std::string& webview_label, const std::string& script) {
    auto w = window(webview_label);
    if (!w) return fail("no web view " + webview_label);
    (*w)->webview().evaluate(script);
    return {};
}

Status GtkPlatform::create_menu_item(const fw::MenuItemSpec& item) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->create_item(item);
}

Status GtkPlatform::set_checked(const std::string& item_id, bool checked) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->set_checked(item_id, checked);
}

Status GtkPlatform::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    return menus_->create_menu(menu_id, item_ids);
}

Status GtkPlatform::create_tray(const fw::TraySpec& tray) {
    if (!ui_->on_ui_thread()) return not_on_ui_thread();
    if (torn_down_) return fail("the event loop has ended");
    if (trays_.contains(tray.id)) return fail("a tray with id " + tray.id + " exists");
    auto created = GtkTray::create(tray, *menus_, data_dir_ / "icons", host_, ui_);
    if (!created) return std::unexpected(created.error());
    trays_.emplace(tray.id, std::move(*created));
    return {};
}

}  // namespace tamo::platform::gtk
