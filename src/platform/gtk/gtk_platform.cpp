#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>

#include "framework/names.hpp"
#include "platform/gtk/gtk_activation.hpp"
#include "platform/gtk/gtk_image.hpp"
#include "platform/gtk/gtk_menu.hpp"
#include "platform/gtk/gtk_network_watch.hpp"
#include "platform/gtk/gtk_tls.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/gtk_ui_link.hpp"
#include "platform/gtk/gtk_web_context.hpp"
#include "platform/gtk/gtk_webview.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/gtk_xdg_dirs.hpp"

namespace tamo::platform::gtk {
namespace {

using StartTask = std::function<void()>;

constexpr int kDrainRounds = 100;

gboolean run_start(gpointer data) {
    // The skeleton's start task is its own firewall.
    (*static_cast<StartTask*>(data))();
    return G_SOURCE_REMOVE;
}

void release_start(gpointer data) {
    delete static_cast<StartTask*>(data);
}

}  // namespace

struct GtkPlatform::SessionBus {
    GObjectPtr<GDBusConnection> connection;
};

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
    // The session bus, once and synchronously, before anything in the
    // process can look it up: GLib's shared connection must not be looked up
    // synchronously while an asynchronous lookup of it is in flight. The
    // tray library looks it up asynchronously; one synchronous lookup beside
    // it (ours, or any other library's) left the library without a bus now
    // and then, and its item never registered. Held for the platform's life,
    // the connection is made before every later lookup, which then only
    // takes it. Null without a session bus: the tray then has no host either.
    GError* raw_bus_error = nullptr;
    auto session_bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_bus_error));
    const GErrorPtr bus_error(raw_bus_error);
    // GTK 3 reads only the X11 name of the token, and on X11 it finishes the
    // start's notification with it once the first window is mapped.
    if (!options.activation_token.empty())
        g_setenv("DESKTOP_STARTUP_ID", options.activation_token.c_str(), TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    // Programs the shell starts must not inherit it.
    g_unsetenv("DESKTOP_STARTUP_ID");
    if (!opened) return fail("cannot open the display");

    if (options.window_icon) {
        auto icon = pixbuf_from_image(*options.window_icon);
        if (!icon) return fail("window icon: " + icon.error().message);
        gtk_window_set_default_icon(icon->get());
    }
    std::unique_ptr<GtkPlatform> self(new GtkPlatform(std::move(options), std::move(data_dir)));
    if (session_bus) self->session_bus_ = std::make_unique<SessionBus>(SessionBus{std::move(session_bus)});
    self->tokens_->keep(self->options_.activation_token);
    if (!self->options_.extra_ca_cert.empty()) {
        // Loaded now, so a development build with a wrong path fails at once.
        auto anchors = TlsAnchors::load(self->options_.extra_ca_cert);
        if (!anchors) return std::unexpected(anchors.error());
        self->anchors_ = std::make_unique<TlsAnchors>(std::move(*anchors));
    }
    // The engine's context now, not when the window is made: creating it
    // (its persistent cookie storage) starts the engine's network process,
    // which then comes up while the services start and the loop begins,
    // instead of in front of the first navigation. A failure is kept and
    // reported where it was before, by the window's creation.
    (void)self->ensure_web_context();
    return self;
}

GtkPlatform::GtkPlatform(GtkPlatformOptions options, std::filesystem::path data_dir)
    : options_(std::move(options)),
      data_dir_(std::move(data_dir)),
      ui_(GtkUiLink::create()),
      menus_(std::make_unique<GtkMenus>(host())),
      tokens_(std::make_shared<ActivationTokens>()) {}

GtkPlatform::~GtkPlatform() {
    ui_->close();
    close_all();
    network_.reset();
    set_host(nullptr);
    menus_.reset();
    web_context_.reset();
}

fw::PlatformTraits GtkPlatform::platform_traits() const {
    fw::PlatformTraits t;
    t.os_name = "linux";
    t.path_separator = "/";
    t.path_delimiter = ":";
    // WebKitGTK serves custom schemes itself: "tamoipc://localhost/...".
    t.localhost_protocols = false;
    t.http_scheme = "http";
    // To the top frame's relay in the shell's own script world
    // (gtk_webview.cpp). What it needs is taken when the script installs
    // it, so a page that replaces them later does not intercept the channel.
    t.message_post_js =
        "(function () { const doc = document; const dispatch = EventTarget.prototype.dispatchEvent; "
        "const Make = CustomEvent; const apply = Reflect.apply; "
        "return function (message) { apply(dispatch, doc, [new Make('" +
        channel_event_name() + "', { detail: message })]); }; })()";
    return t;
}

int GtkPlatform::run_loop(std::function<void()> on_start) {
    {
        std::lock_guard lock(loop_mutex_);
        // A quit that came while the loop was being started: it never runs.
        if (!quit_asked_) loop_ = g_main_loop_new(nullptr, FALSE);
    }
    if (loop_ != nullptr) {
        // Before anything already posted, as the framework expects its
        // windows to exist first.
        g_idle_add_full(G_PRIORITY_HIGH, &run_start, new StartTask(std::move(on_start)), &release_start);
        g_main_loop_run(loop_);
        {
            std::lock_guard lock(loop_mutex_);
            g_main_loop_unref(loop_);
            loop_ = nullptr;
        }
        // A quit can overtake the idle source that would have run what was
        // posted before it: that work still runs, in order, before the end
        // (as on Windows, where the quit is queued behind it), and so does
        // what it posts in turn, for a bounded number of rounds.
        for (int round = 0; round < kDrainRounds && ui_->run_pending() > 0; ++round) {
        }
    }
    ui_->close();
    close_all();
    return 0;
}

Status GtkPlatform::post_to_loop(std::function<void()> task) {
    return ui_->post(std::move(task));
}

Status GtkPlatform::quit_loop(int /*code*/) {
    std::lock_guard lock(loop_mutex_);
    quit_asked_ = true;
    if (loop_ != nullptr) g_main_loop_quit(loop_);
    return {};
}

void GtkPlatform::on_shutdown() {
    ui_->close();
}

// Also when the loop never ran: nothing posted later is taken.
void GtkPlatform::on_closed() {
    ui_->close();
}

Status GtkPlatform::ensure_web_context() {
    if (web_context_) return {};
    if (web_context_failure_) return std::unexpected(*web_context_failure_);
    auto context = GtkWebContext::create(data_dir_, std::move(anchors_), ui_);
    if (!context) {
        web_context_failure_ = context.error();
        return std::unexpected(context.error());
    }
    web_context_ = std::move(*context);
    if (!options_.extra_ca_host.empty()) web_context_->trust_host(options_.extra_ca_host);
    return {};
}

Result<std::unique_ptr<fw::PlatformWindow>> GtkPlatform::make_window(
    const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts, fw::WebviewHost& host) {
    if (auto st = ensure_web_context(); !st) return std::unexpected(st.error());
    if (options_.extra_ca_host.empty() && config.url.host) web_context_->trust_host(*config.url.host);
    auto window = GtkShellWindow::create(
        config, scripts, *web_context_, host, [this, label = config.label] { window_gone(label); }, tokens_);
    if (!window) return std::unexpected(window.error());
    return std::unique_ptr<fw::PlatformWindow>(std::move(*window));
}

void GtkPlatform::keep_activation_token(std::string token) {
    tokens_->keep(std::move(token));
}

Status GtkPlatform::make_menu_item(const fw::MenuItemSpec& item) {
    return menus_->create_item(item);
}

Status GtkPlatform::check_menu_item(const std::string& item_id, bool checked) {
    return menus_->set_checked(item_id, checked);
}

Status GtkPlatform::make_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    return menus_->create_menu(menu_id, item_ids);
}

Result<std::unique_ptr<fw::PlatformTray>> GtkPlatform::make_tray(const fw::TraySpec& tray) {
    auto created =
        GtkTray::create(tray, *menus_, data_dir_ / "icons",
                        session_bus_ ? session_bus_->connection.get() : nullptr, host(), ui_, tokens_);
    if (!created) return std::unexpected(created.error());
    return std::unique_ptr<fw::PlatformTray>(std::move(*created));
}

}  // namespace tamo::platform::gtk
