/*
 * Passes a backend's reports on to the application's host and, for failures and recovery, to the
 * window's failure sink, with each of those calls made inside firewall(). Either receiver may be
 * null, and the report is then dropped or gets a fixed answer. The host is looked up at each
 * report, so one set after a window was made still gets that window's later reports. The reports
 * share the page address: commits and in-page address changes write it, while IPC sources, media
 * requests and process failures read it. A backend must therefore report a commit before anything
 * the new document asks.
 */
#include "framework/platform_host.hpp"

#include <memory>
#include <utility>

#include "framework/firewall.hpp"

namespace tamo::fw {

// The event goes by reference, so a handler's prevent_close() is visible to the backend after the
// return. Without a host the flag keeps the value it came with.
void HostSink::window_event(const std::string& label, WindowEvent& event) const {
    if (host_ == nullptr) return;
    firewall("window event", [&] { host_->on_window_event(label, event); });
}

void HostSink::menu_event(const std::string& item_id) const {
    if (host_ == nullptr) return;
    firewall("menu event", [&] { host_->on_menu_event(item_id); });
}

void HostSink::tray_event(const std::string& tray_id, const TrayEvent& event) const {
    if (host_ == nullptr) return;
    firewall("tray event", [&] { host_->on_tray_event(tray_id, event); });
}

WebviewSource WebviewHost::source(std::optional<std::string> frame_origin,
                                  std::optional<bool> main_frame) const {
    // Window and web view share one label, so it fills both fields. The address is copied, so a
    // source that is kept still names the page that asked after a later navigation.
    return WebviewSource{label_, label_, page_url_, std::move(frame_origin), main_frame};
}

void WebviewHost::window_event(WindowEvent& event) const {
    // The user's way back to the window: the own page tries again.
    if (event.kind == WindowEvent::Kind::Focused && failures_ != nullptr) {
        firewall("window forward", [&] { failures_->window_forward(); });
    }
    // Outside the branch above: the host gets the Focused event too, even when recovery threw.
    sink_.window_event(label_, event);
}

void WebviewHost::page_load_started(std::string url) {
    // Stored before either call, so both see the new address. `url` is moved from here, which is
    // why recovery is given the member.
    page_url_ = std::move(url);
    if (failures_ != nullptr) firewall("page committed", [&] { failures_->page_committed(page_url_); });
    if (auto* host = sink_.get()) firewall("page load", [&] { host->on_page_load(label_); });
}

void WebviewHost::own_page_committed(std::string url) {
    // What the page's listeners held goes with its document; the own page
    // is judged as its own address, which no access rule names.
    page_url_ = std::move(url);
    // Unlike page_load_started(), this does not call page_committed(), so recovery never counts
    // its own page as a page that loaded.
    if (auto* host = sink_.get()) firewall("page load", [&] { host->on_page_load(label_); });
}

bool WebviewHost::load_failed(const LoadFailure& failure) const {
    if (failures_ == nullptr) return false;
    return firewall("load failure", false, [&] { return failures_->load_failed(failure); });
}

bool WebviewHost::load_ended(const LoadReport& report) const {
    auto outage = outage_of(report);
    // No outage means false without asking recovery; the && also keeps an empty value from being
    // dereferenced.
    return outage && load_failed(*outage);
}

bool WebviewHost::engine_error_page(const std::string& url) const {
    if (failures_ == nullptr) return false;
    return firewall("engine error page", false, [&] { return failures_->engine_error_page(url); });
}

void WebviewHost::process_failed(ProcessFailure failure) const {
    if (failures_ == nullptr) return;
    // The address is the last one committed, empty if the process failed before any commit.
    firewall("process failure", [&] { failures_->process_failed(failure, page_url_); });
}

void WebviewHost::renderer_responsive() const {
    if (failures_ == nullptr) return;
    firewall("process responsive", [&] { failures_->renderer_responsive(); });
}

bool WebviewHost::document_replaced(const std::string& page_url) const {
    if (failures_ == nullptr) return false;
    return firewall("document replaced", false, [&] { return failures_->document_replaced(page_url); });
}

void WebviewHost::engine_failed(const std::string& error) const {
    if (failures_ == nullptr) {
        // Without recovery the host is told instead, so the failure is not lost.
        webview_failed(error);
        return;
    }
    firewall("engine failure", [&] { failures_->engine_failed(error); });
}

void WebviewHost::retry_asked() const {
    if (failures_ == nullptr) return;
    firewall("retry", [&] { failures_->window_forward(); });
}

void WebviewHost::webview_ready() const {
    if (auto* host = sink_.get()) firewall("web view ready", [&] { host->on_webview_ready(label_); });
}

void WebviewHost::page_load_finished(const std::string& url) const {
    if (auto* host = sink_.get()) firewall("page loaded", [&] { host->on_page_loaded(label_, url); });
}

void WebviewHost::page_address_changed(std::string url) {
    // Only an address within a document that has committed: before the
    // first commit there is no page that could ask anything.
    if (!page_url_.empty()) page_url_ = std::move(url);
}

void WebviewHost::ipc_request(HttpRequest request, std::optional<std::string> frame_origin,
                              std::function<void(HttpResponse)> respond) const {
    auto* host = sink_.get();
    if (host == nullptr) {
        // Answered before returning, so the page's request does not wait for a host that is not
        // there.
        respond(HttpResponse{500, {{"Content-Type", "text/plain"}}, "no handler for this web view"});
        return;
    }
    firewall("IPC request", [&] {
        // The lambda moves the parameters out, so it can run only once. This report carries no
        // main-frame flag, hence nullopt.
        host->on_ipc_request(source(std::move(frame_origin), std::nullopt), std::move(request),
                             std::move(respond));
    });
}

void WebviewHost::channel_message(std::string text, std::optional<std::string> frame_origin,
                                  std::optional<bool> main_frame) const {
    auto* host = sink_.get();
    if (host == nullptr) return;
    firewall("channel message",
             [&] { host->on_ipc_message(source(std::move(frame_origin), main_frame), std::move(text)); });
}

bool WebviewHost::navigation_requested(const NavigationRequest& request) const {
    auto* host = sink_.get();
    // With no host set navigation is allowed, whereas a host that throws refuses it.
    if (host == nullptr) return true;
    // A host that fails cannot have approved it.
    return firewall("navigation request", false,
                    [&] { return host->on_navigation_request(label_, request); });
}

bool WebviewHost::media_requested() const {
    auto* host = sink_.get();
    // The opposite default to navigation: with nobody to grant it, the camera or microphone is
    // refused.
    if (host == nullptr) return false;
    return firewall("media request", false, [&] { return host->on_media_request(label_, page_url_); });
}

void WebviewHost::new_window_requested(const std::string& url, std::optional<bool> user_gesture) const {
    if (auto* host = sink_.get()) {
        firewall("new window request", [&] { host->on_new_window_request(label_, url, user_gesture); });
    }
}

void WebviewHost::webview_failed(const std::string& error) const {
    if (auto* host = sink_.get())
        firewall("web view failure", [&] { host->on_webview_failed(label_, error); });
}

void WebviewHost::drag(const DragEvent& event) const {
    if (auto* host = sink_.get()) firewall("drag", [&] { host->on_drag(label_, event); });
    // A drop makes two reports, on_drag() and then DragDrop; Enter, Over and Leave stop here. Each
    // has its own firewall, so a throw in the first does not lose the second.
    if (event.kind != DragEvent::Kind::Drop) return;
    WindowEvent dropped;
    dropped.kind = WindowEvent::Kind::DragDrop;
    window_event(dropped);
}

}  // namespace tamo::fw
