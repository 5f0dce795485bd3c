#pragma once
// One top-level window holding one web view under the same label. A close
// request goes to the host first and only destroys the window when nobody
// prevented it; minimised state is tracked from the window manager's state
// events; focusing presents the window, and presents it again once it is
// mapped where the window manager maps it late.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_host_sink.hpp"
#include "platform/gtk/gtk_web_context.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::platform::gtk {

class GtkShellWindow {
public:
    // `on_destroyed` runs inside the window's destroy signal, after the host
    // has had its Destroyed event; the owner must not delete the window
    // object from there (post it).
    static Result<std::unique_ptr<GtkShellWindow>> create(
        const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts, GtkWebContext& context,
        const HostSink& host, std::function<void(const std::string&)> on_destroyed);
    ~GtkShellWindow();
    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;

    const std::string& label() const { return label_; }
    // False once the window has been destroyed (by a close nobody prevented,
    // or by destroy()).
    bool alive() const { return alive_; }

    void show();
    void hide();
    void unminimize();
    void focus();
    bool visible() const;
    bool minimized() const { return minimized_; }
    void destroy();

    GtkShellWebView& webview() { return *webview_; }

private:
    GtkShellWindow(std::string label, const HostSink& host,
                   std::function<void(const std::string&)> on_destroyed);
    void apply(const fw::WindowConfig& config);
    void present();
    void report(fw::WindowEvent::Kind kind);

    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static gboolean on_map(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean on_focus_in(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static gboolean on_focus_out(GtkWidget* widget, GdkEventFocus* event, gpointer self);
    static void on_scale(GObject* widget, GParamSpec* pspec, gpointer self);
    static void on_realize(GtkWidget* widget, gpointer self);

    std::string label_;
    const HostSink& host_;
    std::function<void(const std::string&)> on_destroyed_;
    GtkWidget* window_ = nullptr;  // referenced while this object lives
    std::unique_ptr<GtkShellWebView> webview_;
    bool alive_ = true;
    bool minimized_ = false;
    bool present_on_map_ = false;
    GdkWMFunction functions_ = GDK_FUNC_ALL;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

}  // namespace tamo::platform::gtk
