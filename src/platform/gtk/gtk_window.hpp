#pragma once
// One top-level window holding one web view, the backend's PlatformWindow.
// A close request goes to the host first and only destroys the window when nobody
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
#include "framework/platform_host.hpp"
#include "framework/window_fit.hpp"
#include "platform/gtk/gtk_activation.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_page_keys.hpp"
#include "platform/gtk/gtk_web_context.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::platform::gtk {

class GtkShellWindow final : public fw::PlatformWindow {
public:
    // `on_destroyed` runs inside the window's destroy signal, after the host
    // has had its Destroyed event.
    static Result<std::unique_ptr<GtkShellWindow>> create(const fw::WindowConfig& config,
                                                          const std::vector<fw::PageScript>& scripts,
                                                          GtkWebContext& context, fw::WebviewHost& host,
                                                          std::function<void()> on_destroyed,
                                                          std::shared_ptr<ActivationTokens> tokens);
    ~GtkShellWindow() override;
    GtkShellWindow(const GtkShellWindow&) = delete;
    GtkShellWindow& operator=(const GtkShellWindow&) = delete;

    // False once the window has been destroyed (by a close nobody prevented,
    // or by destroy()).
    bool alive() const override { return alive_; }
    Status show() override;
    Status hide() override;
    Status unminimize() override;
    Status focus() override;
    Result<bool> visible() const override;
    Result<bool> minimized() const override { return minimized_; }
    Status destroy() override;
    Status navigate(const Url& url) override;
    Status evaluate_script(const std::string& script) override;
    Status show_own_page(const std::string& html) override;

private:
    GtkShellWindow(fw::WebviewHost& host, std::function<void()> on_destroyed);
    void apply(const fw::WindowConfig& config);
    // The definition's sizes cut to the work area of the window's monitor
    // (fw::fit_window): before the first showing as its default size, later
    // (monitor, work area, scale or frame changed) by resizing a window that
    // no longer fits.
    void fit_to_monitor(bool initial);
    // With the kept activation token, if any. A window on its way to the
    // screen keeps it until the compositor has its first frame: a Wayland
    // compositor ignores an activation of a surface it has not mapped.
    void present();
    static void on_first_paint(GdkFrameClock* clock, gpointer wait);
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

    fw::WebviewHost& host_;
    std::function<void()> on_destroyed_;
    GtkWidget* window_ = nullptr;  // referenced while this object lives
    std::unique_ptr<GtkShellWebView> webview_;
    std::unique_ptr<GtkPageKeys> keys_;  // holds the view's widget; goes before the view
    bool alive_ = true;
    bool minimized_ = false;
    bool present_on_map_ = false;
    std::shared_ptr<ActivationTokens> tokens_;
    bool waiting_for_paint_ = false;
    // Whether the display server shows the window: GTK calls a window
    // mapped as soon as it is shown, but a Wayland compositor maps it only
    // with its first frame after the first configure, and ignores an
    // activation of a surface it has not mapped. A token waits for it.
    bool on_screen_ = false;
    bool awaiting_configure_ = false;
    bool present_when_on_screen_ = false;
    void wait_for_first_frame();
    // The frame clock's handler may outlive this object (the clock is the
    // window's, and paints no more once it is gone): it looks here first.
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
    GdkWMFunction functions_ = GDK_FUNC_ALL;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    fw::WindowSize wanted_{};      // the definition's size, logical pixels
    fw::WindowSize wanted_min_{};  // and minimum; 0 = none
    struct Fitted {
        GdkMonitor* monitor = nullptr;  // compared only, never used
        GdkRectangle area{};
        int scale = 0;
        fw::WindowSize frame{};
    } fitted_{};
};

}  // namespace tamo::platform::gtk
