#include "platform/gtk/gtk_window.hpp"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib's macro would shadow tamo::Status.
#undef Status
#endif

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {
namespace {

GtkShellWindow* self_of(gpointer data) {
    return static_cast<GtkShellWindow*>(data);
}

// X11 window managers that prevent focus stealing compare the request's
// time with the user's last input; the server's current time always passes.
guint32 present_time(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) return gdk_x11_get_server_time(gdk_window);
#else
    (void)window;
#endif
    return GDK_CURRENT_TIME;
}

// The monitor the window is on; before it is on screen, the one a centred
// window opens on.
GdkMonitor* monitor_of(GtkWidget* window) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window != nullptr && gtk_widget_get_mapped(window)) {
        return gdk_display_get_monitor_at_window(display, gdk_window);
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    return primary != nullptr ? primary : gdk_display_get_monitor(display, 0);
}

// Whether the display server told the monitor's work area. An X11 window
// manager always does (_NET_WORKAREA; without panels it is the whole
// screen); a Wayland compositor has no way to, and GDK then gives the
// monitor's geometry, which leaves out the panels and the title bar.
bool work_area_reported(GtkWidget* window, GdkMonitor* monitor, const GdkRectangle& area) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) return true;
#else
    (void)window;
#endif
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    return !gdk_rectangle_equal(&area, &geometry);
}

bool on_wayland(GtkWidget* window) {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window));
#else
    (void)window;
    return false;
#endif
}

// What the window manager's frame adds around the client area (logical
// pixels); nothing known before the window is on screen.
fw::WindowSize frame_of(GtkWidget* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr || !gtk_widget_get_mapped(window)) return {};
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk_window, &outer);
    return fw::WindowSize{std::max(0, outer.width - gdk_window_get_width(gdk_window)),
                          std::max(0, outer.height - gdk_window_get_height(gdk_window))};
}

}  // namespace

GtkShellWindow::GtkShellWindow(fw::WebviewHost& host, std::function<void()> on_destroyed)
    : host_(host), on_destroyed_(std::move(on_destroyed)) {}

Result<std::unique_ptr<GtkShellWindow>> GtkShellWindow::create(const fw::WindowConfig& config,
                                                               const std::vector<fw::PageScript>& scripts,
                                                               GtkWebContext& context, fw::WebviewHost& host,
                                                               std::function<void()> on_destroyed,
                                                               std::shared_ptr<ActivationTokens> tokens) {
    auto webview = GtkShellWebView::create(context, config, scripts, host);
    if (!webview) return std::unexpected(webview.error());

    std::unique_ptr<GtkShellWindow> self(new GtkShellWindow(host, std::move(on_destroyed)));
    self->webview_ = std::move(*webview);
    self->tokens_ = tokens ? std::move(tokens) : std::make_shared<ActivationTokens>();
    self->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (self->window_ == nullptr) return fail("cannot create a window");
    g_object_ref(self->window_);
    self->keys_ = GtkPageKeys::create(WEBKIT_WEB_VIEW(self->webview_->widget()));
    gtk_container_add(GTK_CONTAINER(self->window_), self->keys_->widget());
    self->apply(config);

    GObject* w = G_OBJECT(self->window_);
    g_signal_connect(w, "delete-event", G_CALLBACK(&GtkShellWindow::on_delete), self.get());
    g_signal_connect(w, "destroy", G_CALLBACK(&GtkShellWindow::on_destroy), self.get());
    g_signal_connect(w, "window-state-event", G_CALLBACK(&GtkShellWindow::on_state), self.get());
    g_signal_connect(w, "map-event", G_CALLBACK(&GtkShellWindow::on_map), self.get());
    g_signal_connect(w, "configure-event", G_CALLBACK(&GtkShellWindow::on_configure), self.get());
    g_signal_connect(w, "focus-in-event", G_CALLBACK(&GtkShellWindow::on_focus_in), self.get());
    g_signal_connect(w, "focus-out-event", G_CALLBACK(&GtkShellWindow::on_focus_out), self.get());
    g_signal_connect(w, "notify::scale-factor", G_CALLBACK(&GtkShellWindow::on_scale), self.get());
    g_signal_connect(w, "realize", G_CALLBACK(&GtkShellWindow::on_realize), self.get());

    self->webview_->load(config.url.href());
    gtk_widget_show(self->webview_->widget());
    if (config.visible) {
        gtk_widget_show(self->window_);
        if (config.focused) (void)self->focus();
    }
    return self;
}

void GtkShellWindow::apply(const fw::WindowConfig& config) {
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, config.title.c_str());
    wanted_ = fw::WindowSize{config.width, config.height};
    wanted_min_ = fw::WindowSize{config.min_width, config.min_height};
    fit_to_monitor(true);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
    gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NORMAL);
    gtk_window_set_focus_on_map(window, config.focused ? TRUE : FALSE);
    // GTK has no switch for the title bar's maximise and minimise buttons;
    // the window manager's function hints (set once the window is realised)
    // take them away. With GDK_FUNC_ALL the flags name what is left out.
    int removed = 0;
    if (!config.maximizable) removed |= GDK_FUNC_MAXIMIZE;
    if (!config.minimizable) removed |= GDK_FUNC_MINIMIZE;
    if (removed != 0) functions_ = static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed);
}

void GtkShellWindow::fit_to_monitor(bool initial) {
    GdkMonitor* monitor = monitor_of(window_);
    if (monitor == nullptr) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);  // logical pixels
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const fw::WindowSize frame = frame_of(window_);
    if (!initial && monitor == fitted_.monitor && gdk_rectangle_equal(&area, &fitted_.area) &&
        scale == fitted_.scale && frame == fitted_.frame) {
        return;
    }
    fitted_ = Fitted{monitor, area, scale, frame};
    const fw::WorkArea work{{area.width * scale, area.height * scale},
                            static_cast<double>(scale),
                            {frame.width * scale, frame.height * scale},
                            work_area_reported(window_, monitor, area)};
    const fw::WindowFit fit = fw::fit_window(wanted_, wanted_min_, work);
    if (fit.min.width > 0 || fit.min.height > 0) {
        // On a top-level window the size request is its minimum size.
        gtk_widget_set_size_request(window_, fit.min.width > 0 ? fit.min.width : -1,
                                    fit.min.height > 0 ? fit.min.height : -1);
    }
    GtkWindow* window = GTK_WINDOW(window_);
    if (initial) {
        gtk_window_set_default_size(window, fit.size.width, fit.size.height);
        return;
    }
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const fw::WindowSize limit = fw::usable_client(work);
    if (width <= limit.width && height <= limit.height) return;
    // Larger than what fits here (first shown before its frame was known,
    // moved to a smaller monitor, a larger scale): it takes the work area,
    // centred.
    width = std::min(width, limit.width);
    height = std::min(height, limit.height);
    gtk_window_resize(window, width, height);
    gtk_window_move(window, fw::centred(area.x, area.width, width + frame.width),
                    fw::centred(area.y, area.height, height + frame.height));
}

GtkShellWindow::~GtkShellWindow() {
    if (window_ == nullptr) return;
    *life_ = false;
    if (alive_) {
        // Our own teardown: nobody is told, the owner is going away.
        g_signal_handlers_disconnect_by_data(window_, this);
        alive_ = false;
        webview_->detach();
        gtk_widget_destroy(window_);
    }
    keys_.reset();
    webview_.reset();
    g_object_unref(window_);
}

void GtkShellWindow::report(fw::WindowEvent::Kind kind) {
    fw::WindowEvent event;
    event.kind = kind;
    host_.window_event(event);
}

Status GtkShellWindow::show() {
    gtk_widget_show(window_);
    return {};
}

Status GtkShellWindow::hide() {
    on_screen_ = false;
    awaiting_configure_ = false;
    gtk_widget_hide(window_);
    return {};
}

Status GtkShellWindow::unminimize() {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return {};
}

void GtkShellWindow::present() {
    if (!tokens_->empty() && on_screen_) give_activation_token(GTK_WINDOW(window_), tokens_->take());
    gtk_window_present_with_time(GTK_WINDOW(window_), present_time(window_));
}

namespace {

struct PaintWait {
    GtkShellWindow* window;
    std::weak_ptr<bool> life;
};

}  // namespace

void GtkShellWindow::on_first_paint(GdkFrameClock* clock, gpointer data) {
    fw::firewall("first paint", [&] {
        auto* wait = static_cast<PaintWait*>(data);
        GtkShellWindow* self = wait->window;
        const auto life = wait->life.lock();
        g_signal_handlers_disconnect_by_data(clock, data);  // releases `wait`
        if (!life || !*life) return;
        self->waiting_for_paint_ = false;
        self->on_screen_ = true;
        if (self->present_when_on_screen_ && self->alive_) {
            self->present_when_on_screen_ = false;
            self->present();
        }
    });
}

Status GtkShellWindow::focus() {
    // A window that is not mapped yet (just shown, or on its way back from
    // the task bar) may be mapped without focus by window managers that do
    // not honour a request made before the mapping.
    // With a token, nothing asks for the focus before the window is on the
    // screen: a token is good for one request, and a compositor drops a
    // request for a surface it has not mapped.
    if (!tokens_->empty() && !on_screen_) {
        gtk_widget_show(window_);
        present_when_on_screen_ = true;
        return {};
    }
    if (!gtk_widget_get_mapped(window_)) present_on_map_ = true;
    present();
    return {};
}

Result<bool> GtkShellWindow::visible() const {
    return alive_ && gtk_widget_get_visible(window_);
}

Status GtkShellWindow::destroy() {
    if (alive_) gtk_widget_destroy(window_);
    return {};
}

Status GtkShellWindow::navigate(const Url& url) {
    webview_->load(url.href());
    return {};
}

Status GtkShellWindow::evaluate_script(const std::string& script) {
    webview_->evaluate(script);
    return {};
}

Status GtkShellWindow::show_own_page(const std::string& html) {
    webview_->show_own_page(html);
    return {};
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    return fw::firewall("delete-event", gboolean{TRUE}, [&]() -> gboolean {
        auto* self = self_of(data);
        fw::WindowEvent event;
        event.kind = fw::WindowEvent::Kind::CloseRequested;
        self->host_.window_event(event);
        // TRUE keeps the window.
        return event.close_prevented ? TRUE : FALSE;
    });
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
    fw::firewall("destroy", [&] {
        auto* self = self_of(data);
        if (!self->alive_) return;
        self->alive_ = false;
        self->webview_->detach();
        g_signal_handlers_disconnect_by_data(self->window_, self);
        self->report(fw::WindowEvent::Kind::Destroyed);
        if (self->on_destroyed_) self->on_destroyed_();
    });
}

gboolean GtkShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    fw::firewall("window-state-event", [&] {
        self_of(data)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    });
    return FALSE;
}

void GtkShellWindow::wait_for_first_frame() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    if (clock == nullptr) {
        on_screen_ = true;
        return;
    }
    if (waiting_for_paint_) return;
    waiting_for_paint_ = true;
    g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(&GtkShellWindow::on_first_paint), new PaintWait{this, life_},
        [](gpointer wait, GClosure*) { delete static_cast<PaintWait*>(wait); }, G_CONNECT_AFTER);
    gtk_widget_queue_draw(window_);
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    fw::firewall("map-event", [&] {
        auto* self = self_of(data);
        self->fit_to_monitor(false);
        if (on_wayland(self->window_)) {
            // On the screen with the first frame after the compositor's
            // first configure.
            self->awaiting_configure_ = true;
        } else {
            self->on_screen_ = true;
            if (self->present_when_on_screen_) {
                self->present_when_on_screen_ = false;
                self->present_on_map_ = true;
            }
        }
        if (!self->present_on_map_) return;
        self->present_on_map_ = false;
        self->present();
    });
    return FALSE;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    fw::firewall("configure-event", [&] {
        auto* self = self_of(data);
        const bool moved = event->x != self->x_ || event->y != self->y_;
        const bool resized = event->width != self->width_ || event->height != self->height_;
        self->x_ = event->x;
        self->y_ = event->y;
        self->width_ = event->width;
        self->height_ = event->height;
        if (resized) self->report(fw::WindowEvent::Kind::Resized);
        if (moved) self->report(fw::WindowEvent::Kind::Moved);
        // Another monitor, or the frame now known: still fits?
        if (moved || resized) self->fit_to_monitor(false);
        if (self->awaiting_configure_) {
            self->awaiting_configure_ = false;
            self->wait_for_first_frame();
        }
    });
    return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    fw::firewall("focus-in-event", [&] { self_of(data)->report(fw::WindowEvent::Kind::Focused); });
    return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    fw::firewall("focus-out-event", [&] { self_of(data)->report(fw::WindowEvent::Kind::Unfocused); });
    return FALSE;
}

void GtkShellWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
    fw::firewall("notify::scale-factor", [&] {
        self_of(data)->fit_to_monitor(false);
        self_of(data)->report(fw::WindowEvent::Kind::ScaleFactorChanged);
    });
}

void GtkShellWindow::on_realize(GtkWidget* widget, gpointer data) {
    fw::firewall("realize", [&] {
        auto* self = self_of(data);
        if (self->functions_ != GDK_FUNC_ALL)
            gdk_window_set_functions(gtk_widget_get_window(widget), self->functions_);
    });
}

}  // namespace tamo::platform::gtk
