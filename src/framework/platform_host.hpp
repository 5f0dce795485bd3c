#pragma once
// Where a backend's reports go. The application implements PlatformHost;
// the platform skeleton holds it in a HostSink, which every backend piece
// (window, web view, menu, tray) reports through, and gives each window a
// WebviewHost that knows its label and the address of its page.
//
// UI thread only. Every report passes one exception firewall here: nothing
// the application throws reaches the backend's OS callback.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/http_message.hpp"
#include "framework/outage.hpp"
#include "framework/platform_events.hpp"
#include "framework/recovery_policy.hpp"

namespace tamo::fw {

// The web view an IPC request or message came from, as the backend knows it.
struct WebviewSource {
    std::string window_label;
    std::string webview_label;
    std::string page_url;  // the address of the main frame's current document
    // The origin of the frame that sent it, serialised ("https://host"), and
    // whether that frame is the top one; nothing where the web view cannot
    // tell.
    std::optional<std::string> frame_origin{};
    std::optional<bool> main_frame{};
};

// A navigation the web view is about to start.
struct NavigationRequest {
    std::string url;
    std::optional<bool> main_frame{};  // nothing where the web view cannot tell
    bool user_gesture = false;         // the user asked (a click, a key), as the web view tells
    bool redirect = false;
};

// A file drag over a web view, as the backend sees it. The page's own
// drag-and-drop code never sees drags from outside; the window reports a
// drop as its DragDrop event.
struct DragEvent {
    enum class Kind : std::uint8_t { Enter, Over, Drop, Leave };
    Kind kind = Kind::Drop;
    std::vector<std::string> paths{};  // Enter and Drop: the files, where known
    double x = 0;                      // in the web view, logical pixels
    double y = 0;
};

class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // A request to the IPC protocol. `respond` must be called exactly once,
    // on the UI thread, possibly later.
    virtual void on_ipc_request(const WebviewSource& from, HttpRequest request,
                                std::function<void(HttpResponse)> respond) = 0;
    // A text the page posted through its message channel.
    virtual void on_ipc_message(const WebviewSource& from, std::string message) = 0;
    // A new document starts in the web view (navigation or reload).
    virtual void on_page_load(const std::string& webview_label) = 0;
    virtual void on_window_event(const std::string& label, WindowEvent& event) = 0;
    virtual void on_menu_event(const std::string& item_id) = 0;
    virtual void on_tray_event(const std::string& tray_id, const TrayEvent& event) = 0;

    // The document has finished loading.
    virtual void on_page_loaded(const std::string& /*webview_label*/, const std::string& /*url*/) {}
    // True lets the navigation go on.
    virtual bool on_navigation_request(const std::string& /*webview_label*/,
                                       const NavigationRequest& /*request*/) {
        return true;
    }
    // The page asks for the camera or the microphone; true grants it.
    // `page_url` is the address of the web view's page, whose origin must
    // have allowed any frame inside it that asks.
    virtual bool on_media_request(const std::string& /*webview_label*/, const std::string& /*page_url*/) {
        return false;
    }
    // The page asked for a new window (window.open, a target=_blank link).
    // No window is ever made for it; the host may act on the address.
    virtual void on_new_window_request(const std::string& /*webview_label*/, const std::string& /*url*/,
                                       std::optional<bool> /*user_gesture*/) {}
    // Every step of a file drag over the web view, in the order the user
    // made them (a drop also comes as the window's DragDrop event).
    virtual void on_drag(const std::string& /*webview_label*/, const DragEvent& /*event*/) {}
    // The web view of a window whose creation the backend finishes after
    // the window was handed out (WebView2 makes it asynchronously) could not
    // be made: `error` says which step failed and why. The window stays
    // empty unless the host acts.
    virtual void on_webview_failed(const std::string& /*webview_label*/, const std::string& /*error*/) {}
    // The web view of a window whose creation the backend finishes later is
    // ready: its settings, scripts and handlers are in place and its first
    // navigation asked for.
    virtual void on_webview_ready(const std::string& /*webview_label*/) {}
};

// The application's host, which may not be set (yet). Every report to it
// goes through here.
class HostSink {
public:
    void set(PlatformHost* host) { host_ = host; }
    PlatformHost* get() const { return host_; }

    void window_event(const std::string& label, WindowEvent& event) const;
    void menu_event(const std::string& item_id) const;
    void tray_event(const std::string& tray_id, const TrayEvent& event) const;

private:
    PlatformHost* host_ = nullptr;
};

// Where a window's failures go: the platform skeleton's recovery of that
// window (platform_recovery.hpp).
class FailureSink {
public:
    virtual ~FailureSink() = default;
    // True when the shell takes the failure over (its own page shows); false
    // leaves it to the engine.
    virtual bool load_failed(const LoadFailure& failure) = 0;
    virtual void process_failed(ProcessFailure failure, const std::string& page_url) = 0;
    virtual void page_committed(const std::string& url) = 0;
    virtual void renderer_responsive() = 0;
    // True when recovery takes it over (the page is put back, or the own page shows).
    virtual bool document_replaced(const std::string& page_url) = 0;
    // True when recovery takes it over: the engine's error page is no page.
    virtual bool engine_error_page(const std::string& url) = 0;
    virtual void engine_failed(const std::string& error) = 0;
    // The window came forward, or the user asked to try again.
    virtual void window_forward() = 0;
};

// What one window and its web view report, under their one label. The
// platform skeleton makes one for each window it creates and keeps it for as
// long as the backend's window object lives.
class WebviewHost {
public:
    WebviewHost(const HostSink& sink, std::string label) : sink_(sink), label_(std::move(label)) {}
    WebviewHost(const WebviewHost&) = delete;
    WebviewHost& operator=(const WebviewHost&) = delete;

    const std::string& label() const { return label_; }
    // The address of the main frame's current document; empty before the
    // first one has committed.
    const std::string& page_url() const { return page_url_; }

    // The window's own events (close requests, size, focus, destruction).
    void window_event(WindowEvent& event) const;

    // A new document has committed in the main frame at `url`.
    void page_load_started(std::string url);
    // The shell's own page (PlatformWindow::show_own_page) has committed at
    // `url`: a new document, which is none of the page's.
    void own_page_committed(std::string url);
    // The document at `url` has finished loading.
    void page_load_finished(const std::string& url) const;
    // The main frame's document changed its address without a new document
    // (history API, fragment).
    void page_address_changed(std::string url);

    // A request to the IPC protocol from a frame of the page. `respond` is
    // called exactly once, on the UI thread, possibly later.
    void ipc_request(HttpRequest request, std::optional<std::string> frame_origin,
                     std::function<void(HttpResponse)> respond) const;
    // A text posted through the message channel by a frame of the page.
    void channel_message(std::string text, std::optional<std::string> frame_origin,
                         std::optional<bool> main_frame) const;

    // True lets the navigation go on.
    bool navigation_requested(const NavigationRequest& request) const;
    // The committed page asks for the camera or microphone; true grants it.
    // The engine names no origin for it: a frame inside the page gets this
    // far only when the page delegated to it, so the page is what is judged.
    bool media_requested() const;
    // The backend makes no window for it whatever happens here.
    void new_window_requested(const std::string& url, std::optional<bool> user_gesture = std::nullopt) const;
    void drag(const DragEvent& event) const;
    // The web view could not be made after all (PlatformHost::on_webview_failed).
    void webview_failed(const std::string& error) const;

    // The main frame's load failed before its document committed. True when
    // the shell shows its own page: the backend then keeps the engine's
    // error page away.
    bool load_failed(const LoadFailure& failure) const;
    // How a load ended, as the engine told it; the framework decides whether
    // that is an outage (outage.hpp). True as for load_failed().
    bool load_ended(const LoadReport& report) const;
    // The engine committed its own error page at `url` in the main frame.
    // True when recovery takes it over (the own page replaces it); it is
    // never a document of the page.
    bool engine_error_page(const std::string& url) const;
    // An engine process of this web view failed.
    void process_failed(ProcessFailure failure) const;
    // The web process answers again after it was reported unresponsive.
    void renderer_responsive() const;
    // A document the window would not show (a frame's about:blank, data:)
    // committed in the main frame in place of `page_url`. True when recovery
    // takes it over; false leaves it to the backend.
    bool document_replaced(const std::string& page_url) const;
    // The engine could not be made again after its browser process went;
    // a window without recovery fails as webview_failed().
    void engine_failed(const std::string& error) const;
    // The user pressed "try again" on a page drawn without the engine.
    void retry_asked() const;
    // The web view made after the window was handed out is ready.
    void webview_ready() const;

    // Set by the platform skeleton once the window exists.
    void set_failure_sink(FailureSink* sink) { failures_ = sink; }

private:
    WebviewSource source(std::optional<std::string> frame_origin, std::optional<bool> main_frame) const;

    const HostSink& sink_;
    std::string label_;
    std::string page_url_;
    FailureSink* failures_ = nullptr;
};

}  // namespace tamo::fw
