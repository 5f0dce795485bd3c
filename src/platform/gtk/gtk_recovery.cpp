// The GTK side of recovery (framework/platform_recovery.hpp): the platform's
// timer and network watch, and what the web view does for it: the shell's
// own page, and the failures it reports (a main-frame load that failed, a
// 5xx answer for the page, a TLS failure, the web process gone).
#include <string>

#include "base/url.hpp"
#include "framework/firewall.hpp"
#include "framework/outage.hpp"
#include "platform/gtk/gtk_network_watch.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_ui_link.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::platform::gtk {
namespace {

// A timer's task: posted to the UI queue when the timeout fires, so it runs
// the way every other piece of work reaches the UI thread, and not at all
// once the queue is closed.
struct TimerTask {
    std::weak_ptr<GtkUiLink> ui;
    std::function<void()> task;
};

gboolean fire_timer(gpointer data) {
    fw::firewall("timer", [&] {
        auto* timer = static_cast<TimerTask*>(data);
        if (auto ui = timer->ui.lock()) (void)ui->post(std::move(timer->task));
    });
    return G_SOURCE_REMOVE;
}

void release_timer(gpointer data) {
    delete static_cast<TimerTask*>(data);
}

std::string tls_reason(GTlsCertificateFlags errors) {
    std::string reason = "TLS:";
    const struct {
        GTlsCertificateFlags flag;
        const char* text;
    } known[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, " the certificate's issuer is not trusted;"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, " the certificate is for another host;"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, " the certificate is not valid yet;"},
        {G_TLS_CERTIFICATE_EXPIRED, " the certificate has expired;"},
        {G_TLS_CERTIFICATE_REVOKED, " the certificate was revoked;"},
        {G_TLS_CERTIFICATE_INSECURE, " the certificate's algorithm is insecure;"},
    };
    for (const auto& k : known) {
        if ((errors & k.flag) != 0) reason += k.text;
    }
    if (reason.size() == 4) reason += " the certificate was not accepted;";
    reason.pop_back();
    return reason;
}

}  // namespace

// -- the platform ------------------------------------------------------------

Status GtkPlatform::start_timer(std::chrono::milliseconds delay, std::function<void()> task) {
    const auto ms = delay.count() < 0 ? 0 : delay.count();
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &fire_timer,
                       new TimerTask{ui_, std::move(task)}, &release_timer);
    return {};
}

Status GtkPlatform::watch_network(std::function<void()> on_up) {
    auto watch = GtkNetworkWatch::create(std::move(on_up));
    if (!watch) return std::unexpected(watch.error());
    network_ = std::move(*watch);
    return {};
}

Result<std::unique_ptr<GtkNetworkWatch>> GtkNetworkWatch::create(std::function<void()> on_up) {
    std::unique_ptr<GtkNetworkWatch> self(new GtkNetworkWatch(std::move(on_up)));
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    if (monitor == nullptr) return fail("no network monitor");
    self->monitor_ = G_NETWORK_MONITOR(g_object_ref(monitor));
    self->changed_ =
        g_signal_connect(monitor, "network-changed", G_CALLBACK(&GtkNetworkWatch::on_changed), self.get());
    self->available_ = g_signal_connect(monitor, "notify::network-available",
                                        G_CALLBACK(&GtkNetworkWatch::on_available), self.get());
    return self;
}

GtkNetworkWatch::~GtkNetworkWatch() {
    if (monitor_ == nullptr) return;
    if (changed_ != 0) g_signal_handler_disconnect(monitor_, changed_);
    if (available_ != 0) g_signal_handler_disconnect(monitor_, available_);
    g_object_unref(monitor_);
}

// Both may come for one change; recovery retries only once.
void GtkNetworkWatch::on_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    fw::firewall("network-changed", [&] {
        auto* self = static_cast<GtkNetworkWatch*>(data);
        if (available && self->on_up_) self->on_up_();
    });
}

void GtkNetworkWatch::on_available(GObject* monitor, GParamSpec*, gpointer data) {
    fw::firewall("notify::network-available", [&] {
        auto* self = static_cast<GtkNetworkWatch*>(data);
        if (g_network_monitor_get_network_available(G_NETWORK_MONITOR(monitor)) && self->on_up_)
            self->on_up_();
    });
}

// -- the web view --------------------------------------------------------------

// The engine gives a document loaded from a string this address, whatever
// base it is given.
const char* own_page_address() {
    return "about:blank";
}

void GtkShellWebView::show_own_page(const std::string& html) {
    if (!attached_) return;
    // Neither the channel nor the page scripts (nor the key they hold) in
    // it: they are taken out before its document exists, and put back
    // before the next one (restore_page_scripts). The navigation policy is
    // not asked about it (is_own_page_load).
    if (!scripts_removed_) {
        webkit_user_content_manager_remove_all_scripts(content_.get());
        scripts_removed_ = true;
    }
    provisional_ = true;
    own_page_loading_ = true;
    webkit_web_view_load_html(view_.get(), html.c_str(), nullptr);
}

void GtkShellWebView::restore_page_scripts() {
    if (!scripts_removed_) return;
    scripts_removed_ = false;
    add_page_scripts(content_.get(), scripts_);
}

void GtkShellWebView::leaving_own_page() {
    // While the own page is still on its way its document may not exist
    // yet: the scripts stay out until it has committed.
    if (!own_page_loading_) restore_page_scripts();
}

bool GtkShellWebView::is_own_page_load(const char* uri) const {
    return own_page_loading_ && uri != nullptr && std::string(uri) == own_page_address();
}

fw::LoadError load_error_of(const GError* error) {
    using fw::LoadError;
    if (error == nullptr) return LoadError::None;
    // A newer load, a stop: WebKit's own cancel.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return LoadError::Cancelled;
    // GIO's cancel comes from the network layer underneath, which nobody
    // of ours asked (seen on retries after a TLS failure).
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return LoadError::EngineCancelled;
    // The policy's refusals (an ignored answer among them) and downloads:
    // a download ends the page's load as "interrupted by policy change".
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR) {
        return LoadError::PolicyStopped;
    }
    if (error->domain == G_TLS_ERROR) return LoadError::Tls;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return LoadError::TimedOut;
    if (error->domain == G_RESOLVER_ERROR || error->domain == G_IO_ERROR ||
        error->domain == WEBKIT_NETWORK_ERROR) {
        return LoadError::Unreachable;
    }
    return LoadError::Unknown;
}

bool GtkShellWebView::report_load_failure(const char* failing_uri, const GError* error) {
    return host_.load_ended(
        fw::LoadReport{.url = failing_uri != nullptr ? failing_uri : "",
                       .error = load_error_of(error),
                       .detail = error != nullptr && error->message != nullptr ? error->message : ""});
}

bool GtkShellWebView::report_tls_failure(const char* failing_uri, GTlsCertificateFlags errors) {
    return host_.load_ended(fw::LoadReport{.url = failing_uri != nullptr ? failing_uri : "",
                                           .error = fw::LoadError::Tls,
                                           .detail = tls_reason(errors)});
}

bool GtkShellWebView::report_server_error(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    if (response == nullptr) return false;
    const gchar* uri = webkit_uri_response_get_uri(response);
    return host_.load_ended(
        fw::LoadReport{.url = uri != nullptr ? uri : "",
                       .http_status = static_cast<int>(webkit_uri_response_get_status_code(response))});
}

bool GtkShellWebView::engine_error_page(const char* uri) const {
    // The engine shows its error page as a document of its own making at
    // the failing address: a web address whose document no server sent.
    auto url = Url::parse(uri != nullptr ? uri : "");
    if (!url || (url->scheme != "https" && url->scheme != "http")) return false;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_.get());
    WebKitURIResponse* response = resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    return response != nullptr && webkit_uri_response_get_status_code(response) == 0;
}

void GtkShellWebView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                            gpointer data) {
    fw::firewall("web-process-terminated", [&] {
        auto* self = static_cast<GtkShellWebView*>(data);
        if (!self->attached_) return;
        // A crash, the memory limit, or an end asked for through the API
        // (which the shell never asks for): the page is gone all the same.
        (void)reason;
        self->provisional_ = false;
        self->own_page_loading_ = false;
        self->host_.process_failed(fw::ProcessFailure::RendererGone);
    });
}

// How often the report is repeated while the web process stays
// unresponsive, as WebView2 repeats its own: the framework decides after
// its grace period on a report, so it needs one while the hang lasts.
constexpr guint kHangReportSeconds = 5;

void GtkShellWebView::on_responsive_changed(GObject* view, GParamSpec*, gpointer data) {
    fw::firewall("notify::is-web-process-responsive", [&] {
        auto* self = static_cast<GtkShellWebView*>(data);
        if (!self->attached_) return;
        if (webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view))) {
            if (self->hang_report_ != 0) g_source_remove(self->hang_report_);
            self->hang_report_ = 0;
            self->host_.renderer_responsive();
            return;
        }
        if (self->hang_report_ == 0) {
            self->hang_report_ =
                g_timeout_add_seconds(kHangReportSeconds, &GtkShellWebView::still_unresponsive, self);
        }
        self->host_.process_failed(fw::ProcessFailure::RendererUnresponsive);
    });
}

gboolean GtkShellWebView::still_unresponsive(gpointer data) {
    return fw::firewall("unresponsive", gboolean{G_SOURCE_REMOVE}, [&]() -> gboolean {
        auto* self = static_cast<GtkShellWebView*>(data);
        if (!self->attached_ || webkit_web_view_get_is_web_process_responsive(self->view_.get())) {
            self->hang_report_ = 0;
            return G_SOURCE_REMOVE;
        }
        self->host_.process_failed(fw::ProcessFailure::RendererUnresponsive);
        return G_SOURCE_CONTINUE;
    });
}

}  // namespace tamo::platform::gtk
