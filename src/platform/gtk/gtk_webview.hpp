#pragma once
// A window's web view on WebKitGTK: the page scripts installed at document
// start in the top frame, before the page's own; the engine settings the
// shell promises (no developer tools, autoplay without a gesture, no zoom,
// the engine's own context menu); the message channel; file drops turned
// into drag events; navigation and new-window requests; and the address
// the IPC protocol reports for the page, which only changes when a new
// document has committed. Everything it sees goes to the window's
// WebviewHost.
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "framework/platform_host.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_web_context.hpp"

namespace tamo::platform::gtk {

// The handler name of the message channel:
// window.webkit.messageHandlers.<name>.postMessage(text).
std::string message_handler_name();
// The script world the message handler lives in, and the document event by
// which the page's scripts reach it.
const char* channel_world_name();
std::string channel_event_name();
// The address the shell's own page commits at (gtk_recovery.cpp).
const char* own_page_address();
// The message channel's relay and the page scripts, as every document of
// the page gets them.
void add_page_scripts(WebKitUserContentManager* manager, const std::vector<fw::PageScript>& scripts);
// How a load ended, in the framework's words (framework/outage.hpp): the
// framework decides whether that is an outage.
fw::LoadError load_error_of(const GError* error);

class GtkShellWebView {
public:
    static Result<std::unique_ptr<GtkShellWebView>> create(GtkWebContext& context,
                                                           const fw::WindowConfig& config,
                                                           const std::vector<fw::PageScript>& scripts,
                                                           fw::WebviewHost& host);
    ~GtkShellWebView();
    GtkShellWebView(const GtkShellWebView&) = delete;
    GtkShellWebView& operator=(const GtkShellWebView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    fw::WebviewHost& host() const { return host_; }

    void load(const std::string& url);
    void evaluate(const std::string& script);
    // The shell's own page (gtk_recovery.cpp).
    void show_own_page(const std::string& html);

    // After the window is destroyed: the view answers nothing any more.
    void detach();

private:
    GtkShellWebView(GtkWebContext& context, fw::WebviewHost& host);
    void connect_signals(bool take_drops);
    // The engine tells whether the user asked for a navigation when it is
    // asked for, and which frame it is for only once its answer is in: the
    // answer is judged with the gesture of the request that led to it.
    void remember_gesture(const std::string& url, bool gesture);
    bool gesture_for(const std::string& url) const;
    // A document that is not a web page (about:blank, data:, blob:)
    // committed in the main frame by a script's navigation: the page the
    // window showed comes back.
    void check_committed(const std::string& uri);

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_uri_changed(GObject* view, GParamSpec* pspec, gpointer self);
    static gboolean check_uri(gpointer self);
    static void on_zoom_changed(GObject* view, GParamSpec* pspec, gpointer self);
    static gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                                   GError* error, gpointer self);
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
    static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                          gpointer self);
    static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                      gpointer self);
    static void on_responsive_changed(GObject* view, GParamSpec* pspec, gpointer self);
    static gboolean still_unresponsive(gpointer self);

    // Recovery's reports (gtk_recovery.cpp); true when the shell's own page
    // takes the place of the engine's error.
    bool report_load_failure(const char* failing_uri, const GError* error);
    bool report_tls_failure(const char* failing_uri, GTlsCertificateFlags errors);
    bool report_server_error(WebKitResponsePolicyDecision* decision);
    // True when the document that just committed at `uri` is the engine's
    // own error page (it came with no answer from any server).
    bool engine_error_page(const char* uri) const;
    bool is_own_page_load(const char* uri) const;
    // The page scripts are taken out for the own page, and put back before
    // any other document (gtk_recovery.cpp).
    void restore_page_scripts();
    void leaving_own_page();

    GtkWebContext& context_;
    fw::WebviewHost& host_;
    GObjectPtr<WebKitUserContentManager> content_;
    GObjectPtr<WebKitWebView> view_;
    // Between the start of a navigation and its commit the view's address
    // is the one being loaded while the old document still runs.
    bool provisional_ = false;
    guint uri_check_ = 0;
    guint hang_report_ = 0;  // repeats the unresponsive report while it lasts
    bool attached_ = true;
    // The own page is on its way: its address is let through unjudged.
    bool own_page_loading_ = false;
    std::vector<fw::PageScript> scripts_;
    bool scripts_removed_ = false;
    std::deque<std::pair<std::string, bool>> gestures_;  // the latest requests' addresses
    std::string last_page_;                              // the last web page committed in the main frame
    bool own_load_ = false;                              // the shell started the current load (load())
};

// Where a web view made by this backend reports, or null for any other (or
// detached) web view.
fw::WebviewHost* webview_host(WebKitWebView* view);

}  // namespace tamo::platform::gtk
