#include "platform/gtk/gtk_webview.hpp"

#include "base/url.hpp"
#include "framework/firewall.hpp"
#include "framework/names.hpp"
#include "platform/gtk/gtk_context_menu.hpp"

namespace tamo::platform::gtk {
namespace {

// Where a web view keeps a pointer back to its GtkShellWebView.
constexpr const char kSelfKey[] = "tamo-shell-webview";

GtkShellWebView* self_of(gpointer data) {
    return static_cast<GtkShellWebView*>(data);
}

// The message handler lives in a script world of its own, which only the
// relay below enters, and only in the top frame: a frame inside the page
// (another site's, say) finds no handler to post to. The page's scripts reach
// the relay through an event on their own document, which no frame of
// another origin can dispatch.
std::string channel_relay_script() {
    return "(function () { const handler = window.webkit.messageHandlers." + message_handler_name() +
           "; document.addEventListener('" + channel_event_name() +
           "', function (e) { if (typeof e.detail === 'string') handler.postMessage(e.detail); }, true); "
           "})();";
}

GObjectPtr<WebKitUserContentManager> content_manager(const std::vector<fw::PageScript>& scripts) {
    auto manager = adopt(webkit_user_content_manager_new());
    add_page_scripts(manager.get(), scripts);
    return manager;
}

GObjectPtr<WebKitSettings> engine_settings(const fw::WindowConfig& config) {
    return adopt(webkit_settings_new_with_settings(
        "enable-developer-extras", config.devtools ? TRUE : FALSE,
        // Media may start with sound before the user has touched the page.
        "media-playback-requires-user-gesture", FALSE,
        // No horizontal swipe back and forward.
        "enable-back-forward-navigation-gestures", FALSE, "enable-javascript", TRUE,
        // Calls: getUserMedia, asked of the shell per page ("permission-request").
        "enable-media-stream", TRUE, nullptr));
}

}  // namespace

void add_page_scripts(WebKitUserContentManager* manager, const std::vector<fw::PageScript>& scripts) {
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        channel_relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, channel_world_name(), nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);
    // In list order, at document start, before any script of the page.
    // Top frame only: the scripts hold the invocation key, which no frame
    // of another origin embedded in the page may read.
    for (const auto& script : scripts) {
        WebKitUserScript* user_script =
            webkit_user_script_new(script.text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, user_script);
        webkit_user_script_unref(user_script);
    }
}

std::string message_handler_name() {
    return std::string(fw::names::kMessageChannel);
}

const char* channel_world_name() {
    return "tamo-shell";
}

std::string channel_event_name() {
    return "tamo-shell-channel";
}

GtkShellWebView::GtkShellWebView(GtkWebContext& context, fw::WebviewHost& host)
    : context_(context), host_(host) {}

Result<std::unique_ptr<GtkShellWebView>> GtkShellWebView::create(GtkWebContext& context,
                                                                 const fw::WindowConfig& config,
                                                                 const std::vector<fw::PageScript>& scripts,
                                                                 fw::WebviewHost& host) {
    std::unique_ptr<GtkShellWebView> self(new GtkShellWebView(context, host));
    self->content_ = content_manager(scripts);
    self->scripts_ = scripts;
    auto settings = engine_settings(config);
    auto policies =
        adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GObject* object = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", self->content_.get(), "settings",
                                            settings.get(), "website-policies", policies.get(), nullptr));
    if (object == nullptr) return fail("cannot create the web view");
    self->view_ = adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(object)));
    g_object_set_data(G_OBJECT(self->view_.get()), kSelfKey, self.get());

    // Connected before registering, as the engine asks, so no message falls
    // between the two.
    const std::string signal = "script-message-received::" + message_handler_name();
    g_signal_connect(self->content_.get(), signal.c_str(), G_CALLBACK(&GtkShellWebView::on_script_message),
                     self.get());
    if (!webkit_user_content_manager_register_script_message_handler_in_world(
            self->content_.get(), message_handler_name().c_str(), channel_world_name())) {
        return fail("cannot register the message channel " + message_handler_name());
    }
    self->connect_signals(config.drag_drop);
    webkit_web_view_set_zoom_level(self->view_.get(), 1.0);
    return self;
}

GtkShellWebView::~GtkShellWebView() {
    detach();
    if (content_) {
        g_signal_handlers_disconnect_by_data(content_.get(), this);
        webkit_user_content_manager_unregister_script_message_handler_in_world(
            content_.get(), message_handler_name().c_str(), channel_world_name());
    }
}

void GtkShellWebView::detach() {
    if (!attached_) return;
    attached_ = false;
    if (uri_check_ != 0) g_source_remove(uri_check_);
    uri_check_ = 0;
    if (hang_report_ != 0) g_source_remove(hang_report_);
    hang_report_ = 0;
    if (view_) {
        g_signal_handlers_disconnect_by_data(view_.get(), this);
        g_object_set_data(G_OBJECT(view_.get()), kSelfKey, nullptr);
    }
}

void GtkShellWebView::connect_signals(bool take_drops) {
    GObject* view = G_OBJECT(view_.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&GtkShellWebView::on_load_changed), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&GtkShellWebView::on_uri_changed), this);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(&GtkShellWebView::on_zoom_changed), this);
    g_signal_connect(view, "event", G_CALLBACK(&GtkShellWebView::on_event), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&GtkShellWebView::on_tls_error), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&GtkShellWebView::on_load_failed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(&GtkShellWebView::on_decide_policy), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkShellWebView::on_permission_request), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&GtkShellWebView::on_process_terminated),
                     this);
    g_signal_connect(view, "notify::is-web-process-responsive",
                     G_CALLBACK(&GtkShellWebView::on_responsive_changed), this);
    g_signal_connect(view, "create", G_CALLBACK(&GtkShellWebView::on_create), this);
    filter_context_menu(view_.get());
    if (take_drops) {
        // Connected handlers run before the web view's own (class) handlers,
        // and stop them: the page's drag-and-drop code sees no drag from
        // outside.
        g_signal_connect(view, "drag-motion", G_CALLBACK(&GtkShellWebView::on_drag_motion), this);
        g_signal_connect(view, "drag-drop", G_CALLBACK(&GtkShellWebView::on_drag_drop), this);
        g_signal_connect(view, "drag-leave", G_CALLBACK(&GtkShellWebView::on_drag_leave), this);
        g_signal_connect(view, "drag-data-received", G_CALLBACK(&GtkShellWebView::on_drag_data), this);
        gtk_drag_dest_add_uri_targets(GTK_WIDGET(view_.get()));
    }
}

void GtkShellWebView::remember_gesture(const std::string& url, bool gesture) {
    constexpr std::size_t kKept = 16;
    gestures_.emplace_back(url, gesture);
    if (gestures_.size() > kKept) gestures_.pop_front();
}

bool GtkShellWebView::gesture_for(const std::string& url) const {
    for (auto it = gestures_.rbegin(); it != gestures_.rend(); ++it) {
        if (it->first == url) return it->second;
    }
    return false;
}

void GtkShellWebView::check_committed(const std::string& uri) {
    const bool shells_own = own_load_;
    own_load_ = false;
    auto url = Url::parse(uri);
    if (url && (url->scheme == "https" || url->scheme == "http")) {
        last_page_ = uri;
        return;
    }
    // The engine asks about such a navigation before it knows the frame,
    // and never again: a blank or inline document asked for by a frame
    // (top.location = "about:blank") commits without an answer to judge.
    if (shells_own || last_page_.empty()) return;
    if (host_.navigation_requested(fw::NavigationRequest{uri, true})) return;
    // The page comes back; recovery counts it, so that a frame that blanks
    // the page on every load ends at the own page instead of a loop.
    if (host_.document_replaced(last_page_)) return;
    provisional_ = true;
    webkit_web_view_load_uri(view_.get(), last_page_.c_str());
}

void GtkShellWebView::load(const std::string& url) {
    if (!attached_) return;
    own_load_ = true;
    // The view reports the new address at once, while the current document
    // still runs until the new one commits.
    provisional_ = true;
    own_page_loading_ = false;
    restore_page_scripts();
    webkit_web_view_load_uri(view_.get(), url.c_str());
}

void GtkShellWebView::evaluate(const std::string& script) {
    if (!attached_) return;
    webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShellWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    fw::firewall("load-changed", [&] {
        auto* self = self_of(data);
        switch (event) {
            case WEBKIT_LOAD_STARTED:
            case WEBKIT_LOAD_REDIRECTED:
                self->provisional_ = true;
                break;
            case WEBKIT_LOAD_COMMITTED: {
                self->provisional_ = false;
                const gchar* uri = webkit_web_view_get_uri(view);
                if (self->is_own_page_load(uri)) {
                    self->own_page_loading_ = false;
                    self->host_.own_page_committed(uri);
                    break;
                }
                // The engine's error page is no page of the service's, even
                // at its address: recovery's own page takes its place.
                if (self->engine_error_page(uri) && self->host_.engine_error_page(uri)) break;
                if (auto url = Url::parse(uri != nullptr ? uri : ""); url && url->host) {
                    self->context_.page_loaded(*url->host);
                }
                self->check_committed(uri != nullptr ? uri : "");
                self->host_.page_load_started(uri != nullptr ? uri : "");
                break;
            }
            case WEBKIT_LOAD_FINISHED: {
                self->provisional_ = false;
                const gchar* uri = webkit_web_view_get_uri(view);
                self->host_.page_load_finished(uri != nullptr ? uri : "");
                break;
            }
        }
    });
}

void GtkShellWebView::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
    fw::firewall("notify::uri", [&] {
        auto* self = self_of(data);
        // A new navigation announces its address before it reports its
        // start; a same-document navigation (history API, fragment) reports
        // nothing else. Look again once the current event is handled.
        if (self->uri_check_ == 0) self->uri_check_ = g_idle_add(&GtkShellWebView::check_uri, self);
    });
}

gboolean GtkShellWebView::check_uri(gpointer data) {
    fw::firewall("address check", [&] {
        auto* self = self_of(data);
        self->uri_check_ = 0;
        if (self->provisional_ || !self->attached_) return;
        const gchar* uri = webkit_web_view_get_uri(self->view_.get());
        if (uri != nullptr) self->host_.page_address_changed(uri);
    });
    return G_SOURCE_REMOVE;
}

void GtkShellWebView::on_zoom_changed(GObject* view, GParamSpec*, gpointer) {
    fw::firewall("notify::zoom-level", [&] {
        // The page is never zoomed, whatever asked for it.
        if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0) {
            webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
        }
    });
}

gboolean GtkShellWebView::on_event(GtkWidget*, GdkEvent* event, gpointer) {
    return fw::firewall("web view event", gboolean{FALSE}, [&]() -> gboolean {
        // A touch-pad pinch would scale the page; it ends here.
        return gdk_event_get_event_type(event) == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
    });
}

gboolean GtkShellWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri,
                                         GError* error, gpointer data) {
    return fw::firewall("load-failed", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        // A main-frame load of another origin that failed before its answer
        // (no such host, refused): it never reached the response check, so
        // it is judged here; the browser shows its own error, and the
        // service's page stays. Loads the shell stopped are not judged twice.
        if (!self->attached_ || event != WEBKIT_LOAD_STARTED || error == nullptr) return FALSE;
        if (self->is_own_page_load(failing_uri)) return FALSE;
        const fw::LoadReport report{.url = failing_uri != nullptr ? failing_uri : "",
                                    .error = load_error_of(error)};
        if (!fw::outage_of(report)) return FALSE;
        const std::string failing = failing_uri != nullptr ? failing_uri : "";
        if (!self->host_.navigation_requested(
                fw::NavigationRequest{failing, true, self->gesture_for(failing)}))
            return TRUE;
        // The service's own load: the shell's page in place of the engine's.
        return self->report_load_failure(failing_uri, error) ? TRUE : FALSE;
    });
}

gboolean GtkShellWebView::on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                       GTlsCertificateFlags errors, gpointer data) {
    return fw::firewall("load-failed-with-tls-errors", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        // Only the main frame's load reports this. An address the window
        // would not show has gone its own way (the browser); no error page
        // replaces the service's.
        if (!self->attached_) return FALSE;
        const std::string failing = failing_uri != nullptr ? failing_uri : "";
        if (!self->host_.navigation_requested(
                fw::NavigationRequest{failing, true, self->gesture_for(failing)}))
            return TRUE;
        auto url = Url::parse(failing);
        if (!url || !url->host) return FALSE;
        if (!self->context_.allow_by_anchor(certificate, *url->host)) {
            // No way around it: the shell's own page, never a "go on anyway".
            return self->report_tls_failure(failing_uri, errors) ? TRUE : FALSE;
        }
        self->provisional_ = true;
        webkit_web_view_load_uri(view, failing_uri);
        return TRUE;
    });
}

void GtkShellWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                        gpointer data) {
    fw::firewall("script message", [&] {
        auto* self = self_of(data);
        if (!self->attached_) return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The channel carries text only.
        if (value == nullptr || !jsc_value_is_string(value)) return;
        GCharPtr text(jsc_value_to_string(value));
        if (!text) return;
        // Only the top frame's relay can post (channel_relay_script).
        self->host_.channel_message(std::string(text.get()), std::nullopt, true);
    });
}

gboolean GtkShellWebView::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                         gpointer) {
    return fw::firewall("drag-motion", gboolean{TRUE}, [&]() -> gboolean {
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    });
}

gboolean GtkShellWebView::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                       gpointer) {
    return fw::firewall("drag-drop", gboolean{TRUE}, [&]() -> gboolean {
        GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
        if (target == GDK_NONE) {
            gtk_drag_finish(context, FALSE, FALSE, time);
        } else {
            gtk_drag_get_data(widget, context, target, time);
        }
        return TRUE;
    });
}

void GtkShellWebView::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer) {
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

void GtkShellWebView::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData*,
                                   guint, guint time, gpointer data) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    fw::firewall("drag-data-received", [&] {
        gtk_drag_finish(context, TRUE, FALSE, time);
        self_of(data)->host_.drag(fw::DragEvent{.kind = fw::DragEvent::Kind::Drop});
    });
}

gboolean GtkShellWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
    return fw::firewall("decide-policy", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        if (!self->attached_) return FALSE;
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // The engine says which frame a navigation is for only here, once
            // the answer (after any redirect) is in: the main frame's document
            // is judged before it runs.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
            const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
            if (self->is_own_page_load(uri)) return FALSE;
            const std::string url = uri != nullptr ? uri : "";
            if (self->host_.navigation_requested(fw::NavigationRequest{url, true, self->gesture_for(url)})) {
                // A 5xx answer for the page: the shell's own page instead.
                if (!self->report_server_error(response)) return FALSE;
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            if (self->is_own_page_load(uri)) return FALSE;
            // "Try again" on the own page: the next document is the page's.
            self->leaving_own_page();
        }
        const std::string url = uri != nullptr ? uri : "";
        const bool gesture = webkit_navigation_action_is_user_gesture(action) != 0;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // No window is made; the engine does not go on to ask for a web
            // view ("create"), which only the context menu's "Open Link in
            // New Window" asks for without a decision first.
            self->host_.new_window_requested(url, gesture);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        self->remember_gesture(url, gesture);
        // Main frame or not, the engine does not say yet (see the response).
        fw::NavigationRequest navigation{url, std::nullopt, gesture,
                                         webkit_navigation_action_is_redirect(action) != 0};
        if (self->host_.navigation_requested(navigation)) return FALSE;  // the engine's own handling
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

gboolean GtkShellWebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
    return fw::firewall("permission-request", gboolean{FALSE}, [&]() -> gboolean {
        auto* self = self_of(data);
        // Every other kind keeps the engine's own answer.
        if (!self->attached_ || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
        // Screen sharing is not the camera or the microphone.
        if (webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)))
            return FALSE;
        if (self->host_.media_requested()) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    });
}

GtkWidget* GtkShellWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    fw::firewall("create", [&] {
        auto* self = self_of(data);
        if (!self->attached_ || action == nullptr) return;
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
        // The user's choice in the menu, judged as a click on a link with
        // target=_blank.
        if (uri != nullptr) self->host_.new_window_requested(uri, true);
    });
    return nullptr;  // no new view, ever
}

fw::WebviewHost* webview_host(WebKitWebView* view) {
    if (view == nullptr) return nullptr;
    auto* self = static_cast<GtkShellWebView*>(g_object_get_data(G_OBJECT(view), kSelfKey));
    return self == nullptr ? nullptr : &self->host();
}

}  // namespace tamo::platform::gtk
