// The backend's events, all on the UI thread. They arrive through the
// platform's HostSink and WebviewHost, which keep anything thrown here from
// reaching the backend's callback.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "base/diagnostics.hpp"
#include "base/url.hpp"
#include "framework/app.hpp"
#include "framework/fatal.hpp"
#include "framework/firewall.hpp"
#include "framework/ipc_channel.hpp"
#include "framework/ipc_http.hpp"

namespace tamo::fw {
namespace {

// The document the access check judges. Where the web view can tell which
// frame's document asked and that document is not of the page's origin (a
// frame of another site inside the page), the invocation counts as coming
// from that origin, never from the page around it.
std::string invoking_page(const WebviewSource& from) {
    if (!from.frame_origin) return from.page_url;
    auto page = Url::parse(from.page_url);
    if (page && page->origin() == *from.frame_origin) return from.page_url;
    return *from.frame_origin + "/";
}

void fill_source(Invocation& inv, const WebviewSource& from) {
    inv.window_label = from.window_label;
    inv.webview_label = from.webview_label;
    inv.page_url = invoking_page(from);
}

}  // namespace

void App::on_ipc_request(const WebviewSource& from, HttpRequest request,
                         std::function<void(HttpResponse)> respond) {
    auto decoded = decode_http_request(request, settings_.ipc_origins);
    if (auto* response = std::get_if<HttpResponse>(&decoded)) {
        respond(std::move(*response));
        return;
    }
    auto& http = std::get<HttpInvocation>(decoded);
    fill_source(http.invocation, from);
    auto shared = std::make_shared<std::function<void(HttpResponse)>>(std::move(respond));
    const Reply reply([shared, origin = http.allow_origin](
                          const Answer& answer) { (*shared)(encode_http_answer(answer, origin)); },
                      [this](std::function<void()> task) { run_on_ui(std::move(task)); });
    if (bridge_.handle(http.invocation, reply) == Bridge::Outcome::Dropped) {
        (*shared)(http_dropped_response(http.allow_origin));
    }
}

void App::on_ipc_message(const WebviewSource& from, std::string message) {
    auto inv = decode_channel_message(message);
    if (!inv) {
        // The message may hold anything, so none of it goes to the log.
        diagnose({"dropped a malformed message-channel invocation"});
        return;
    }
    fill_source(*inv, from);
    const Reply reply(
        [this, webview = from.webview_label, callback = inv->callback,
         error = inv->error](const Answer& answer) {
            (void)platform_.evaluate_script(webview, channel_answer_script(callback, error, answer));
        },
        [this](std::function<void()> task) { run_on_ui(std::move(task)); });
    (void)bridge_.handle(*inv, reply);
}

void App::on_page_load(const std::string& webview_label) {
    events_.clear_page(webview_label);
}

void App::on_window_event(const std::string& label, WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::Destroyed) {
        std::lock_guard lock(windows_mutex_);
        windows_.erase(label);
    }
    if (hooks_.window_event) {
        AppHandle app(*this);
        hooks_.window_event(app, label, event);
    }
    if (event.kind == WindowEvent::Kind::Destroyed) events_.clear_page(label);
}

void App::on_menu_event(const std::string& item_id) {
    for (const auto& handler : menu_handlers_) handler(item_id);
}

void App::on_tray_event(const std::string& tray_id, const TrayEvent& event) {
    auto it = tray_handlers_.find(tray_id);
    if (it != tray_handlers_.end() && it->second) it->second(event);
}

bool App::on_navigation_request(const std::string& webview_label, const NavigationRequest& request) {
    if (!hooks_.navigation) return true;
    AppHandle app(*this);
    return hooks_.navigation(app, webview_label, request);
}

bool App::on_media_request(const std::string& webview_label, const std::string& page_url) {
    if (!hooks_.media) return false;
    AppHandle app(*this);
    return hooks_.media(app, webview_label, page_url);
}

void App::on_new_window_request(const std::string& webview_label, const std::string& url,
                                std::optional<bool> user_gesture) {
    if (!hooks_.new_window) return;
    AppHandle app(*this);
    hooks_.new_window(app, webview_label, url, user_gesture);
}

void App::on_webview_ready(const std::string&) {
    setup_when_ready();
}

void App::on_webview_failed(const std::string& webview_label, const std::string& error) {
    const bool made_at_start =
        std::any_of(settings_.windows.begin(), settings_.windows.end(),
                    [&](const auto& w) { return w.create_at_start && w.label == webview_label; });
    if (!made_at_start) {
        // A window made later has nothing to show without its web view.
        report_callback_failure("web view", error.c_str());
        (void)platform_.destroy_window(webview_label);
        return;
    }
    // The start fails as it does when the window cannot be made at all.
    // The setup hook waits for the web view, so no tray icon exists yet;
    // the windows are withdrawn first all the same, since the fatal stop
    // leaves whatever is still registered with the system. The
    // single-instance claim goes with the process.
    platform_.shutdown();
    fatal_stop("Failed to setup app: " + error);
}

}  // namespace tamo::fw
