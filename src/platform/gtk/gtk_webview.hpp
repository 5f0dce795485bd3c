#pragma once
// A window's web view on WebKitGTK: the page scripts installed at document
// start in the top frame, before the page's own; the engine settings the
// shell promises (no developer tools, autoplay without a gesture, no zoom,
// the engine's own context menu); the message channel; file drops turned
// into the window's drag event; and the address the IPC protocol reports
// for the page, which only changes when a new document has committed.
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_host_sink.hpp"
#include "platform/gtk/gtk_web_context.hpp"

namespace tamo::platform::gtk {

// The handler name of the message channel:
// window.webkit.messageHandlers.<name>.postMessage(text).
std::string message_handler_name();

class GtkShellWebView {
public:
    static Result<std::unique_ptr<GtkShellWebView>> create(GtkWebContext& context,
                                                           const fw::WindowConfig& config,
                                                           const std::vector<fw::PageScript>& scripts,
                                                           const HostSink& host);
    ~GtkShellWebView();
    GtkShellWebView(const GtkShellWebView&) = delete;
    GtkShellWebView& operator=(const GtkShellWebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    const std::string& label() const { return label_; }
    // The address of the document the web view shows now; empty before the
    // first one has committed.
    const std::string& page_url() const { return committed_url_; }

    void load(const std::string& url);
    void evaluate(const std::string& script);

    // After the window is destroyed: the view answers nothing any more.
    void detach();

private:
    GtkShellWebView(GtkWebContext& context, std::string label, const HostSink& host);
    void connect_signals(bool take_drops);

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_uri_changed(GObject* view, GParamSpec* pspec, gpointer self);
    static gboolean check_uri(gpointer self);
    static void on_zoom_changed(GObject* view, GParamSpec* pspec, gpointer self);
    static gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags errors, gpointer self);
    static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                  gpointer self);
    static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer self);
    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer self);
    static void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint time, gpointer self);
    static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                             GtkSelectionData* data, guint info, guint time, gpointer self);

    fw::WebviewSource source() const;

    GtkWebContext& context_;
    std::string label_;
    const HostSink& host_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    std::string committed_url_;
    // Between the start of a navigation and its commit the view's address
    // is the one being loaded while the old document still runs.
    bool provisional_ = false;
    guint uri_check_ = 0;
    bool attached_ = true;
};

// The labels and committed address of a web view made by this backend, or
// nothing for any other (or detached) web view.
std::optional<fw::WebviewSource> webview_source(WebKitWebView* view);

}  // namespace tamo::platform::gtk
