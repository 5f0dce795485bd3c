// The web view's event handlers: each reports to the window's WebviewHost
// through one handler object, removed again with the web view.
#include <string>

#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_core.hpp"
#include "platform/win32/win32_webview_ipc.hpp"

namespace tamo::platform::win32 {
namespace {

using wv2::EventRegistrationToken;
using wv2::ICoreWebView2;

std::string source_of(ICoreWebView2* view) {
    CoString source;
    if (view == nullptr || FAILED(view->get_Source(source.put()))) return {};
    return narrow(source.view());
}

}  // namespace

template <class Handler, class Body>
Status WebviewCore::add(const char* where,
                        HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add_method)(Handler*,
                                                                               EventRegistrationToken*),
                        EventRegistration::Remove remove_method, Body body) {
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    auto handler = make_handler<Handler>(where, [weak, body](ICoreWebView2* sender, auto* args) {
        if (auto self = weak.lock()) body(*self, sender, args);
    });
    EventRegistrationToken token{};
    const HRESULT hr = (view_.get()->*add_method)(handler.get(), &token);
    if (FAILED(hr)) return tamo::fail(std::string(where) + ": " + hresult_text(hr));
    // WebView2 holds the handler from here on.
    registrations_.emplace_back(view_, remove_method, token);
    return {};
}

Status WebviewCore::add_handlers() {
    Status st = add<wv2::ICoreWebView2NavigationStartingEventHandler>(
        "navigation starting", &ICoreWebView2::add_NavigationStarting,
        &ICoreWebView2::remove_NavigationStarting,
        [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
            CoString uri;
            BOOL user = FALSE;
            BOOL redirected = FALSE;
            (void)args->get_Uri(uri.put());
            (void)args->get_IsUserInitiated(&user);
            (void)args->get_IsRedirected(&redirected);
            const std::wstring target(uri.view());
            // The own page, loaded from a string: the shell's own doing,
            // which the navigation policy is not asked about. Runtimes name
            // it a data: address or about:blank.
            if (self.own_page_loading_ && (target.starts_with(L"data:") || target == L"about:blank")) return;
            // The plain event is the top document's (frames have their own).
            const fw::NavigationRequest request{narrow(uri.view()), true, user != FALSE, redirected != FALSE};
            if (!self.host_.navigation_requested(request)) {
                (void)args->put_Cancel(TRUE);
                return;
            }
            if (!self.scripts_in_place_for(target)) {
                (void)args->put_Cancel(TRUE);
                return;
            }
            self.navigating_to_ = request.url;
            self.download_took_over_ = false;
        });
    if (st) {
        st = add<wv2::ICoreWebView2SourceChangedEventHandler>(
            "source changed", &ICoreWebView2::add_SourceChanged, &ICoreWebView2::remove_SourceChanged,
            [](WebviewCore& self, ICoreWebView2* sender, wv2::ICoreWebView2SourceChangedEventArgs* args) {
                BOOL new_document = TRUE;
                (void)args->get_IsNewDocument(&new_document);
                // A new document reports at its commit (ContentLoading);
                // history API and fragment changes only here.
                if (!new_document) self.host_.page_address_changed(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2ContentLoadingEventHandler>(
            "content loading", &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
            [](WebviewCore& self, ICoreWebView2* sender, wv2::ICoreWebView2ContentLoadingEventArgs* args) {
                if (self.own_page_loading_) {
                    self.own_page_loading_ = false;
                    self.own_page_shown_ = true;
                    self.host_.own_page_committed(source_of(sender));
                    return;
                }
                // The engine's error page is no document of the page's: the
                // failure comes with NavigationCompleted.
                BOOL error_page = FALSE;
                if (args != nullptr) (void)args->get_IsErrorPage(&error_page);
                if (error_page != FALSE) return;
                self.own_page_shown_ = false;
                self.host_.page_load_started(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2NavigationCompletedEventHandler>(
            "navigation completed", &ICoreWebView2::add_NavigationCompleted,
            &ICoreWebView2::remove_NavigationCompleted,
            [](WebviewCore& self, ICoreWebView2* sender,
               wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
                // The shell shows its own page in place of the engine's.
                if (self.report_failed_load(args)) return;
                if (self.own_page_shown_) return;
                self.host_.page_load_finished(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2ProcessFailedEventHandler>(
            "process failed", &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs* args) {
                self.report_process_failure(args);
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2NewWindowRequestedEventHandler>(
            "new window requested", &ICoreWebView2::add_NewWindowRequested,
            &ICoreWebView2::remove_NewWindowRequested,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Handled without a new web view: no window is made, and
                // window.open gives the page null.
                (void)args->put_Handled(TRUE);
                CoString uri;
                BOOL user = FALSE;
                (void)args->get_Uri(uri.put());
                // The browser and deep links need the user's click.
                const bool told = SUCCEEDED(args->get_IsUserInitiated(&user));
                self.host_.new_window_requested(narrow(uri.view()),
                                                told ? std::optional<bool>(user != FALSE) : std::nullopt);
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2WebMessageReceivedEventHandler>(
            "web message", &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
                // The channel carries text only.
                CoString text;
                if (FAILED(args->TryGetWebMessageAsString(text.put())) || !text) return;
                CoString source;
                (void)args->get_Source(source.put());
                // The plain event fires only for the top document (a frame's
                // messages come through its own frame object, which the host
                // does not subscribe to), so this is the main frame.
                self.host_.channel_message(narrow(text.view()), origin_of_address(narrow(source.view())),
                                           true);
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2WebResourceRequestedEventHandler>(
            "IPC request", &ICoreWebView2::add_WebResourceRequested,
            &ICoreWebView2::remove_WebResourceRequested,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
                forward_ipc_request(self.environment_, args, self.host_);
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2PermissionRequestedEventHandler>(
            "permission requested", &ICoreWebView2::add_PermissionRequested,
            &ICoreWebView2::remove_PermissionRequested,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2PermissionRequestedEventArgs* args) {
                auto kind = wv2::COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                if (FAILED(args->get_PermissionKind(&kind))) return;
                // Every other kind keeps the runtime's own answer.
                if (kind != wv2::COREWEBVIEW2_PERMISSION_KIND_CAMERA &&
                    kind != wv2::COREWEBVIEW2_PERMISSION_KIND_MICROPHONE) {
                    return;
                }
                // Answered here, the runtime asks the user nothing: calls
                // work on every start without a prompt.
                (void)args->put_State(self.host_.media_requested() ? wv2::COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                                   : wv2::COREWEBVIEW2_PERMISSION_STATE_DENY);
            });
    }
    if (st) st = add_download_handler();
    if (!st) return st;
    // The page's service and shared workers make their own requests, which
    // the plain filter lets pass to the network (to the protocol's localhost
    // address, invocation key and all). A runtime that can filter by the
    // requests' source is asked for every source; one older than that
    // (before ICoreWebView2_22) offers the plain filter only.
    const std::wstring filter = ipc_request_filter();
    HRESULT hr = S_OK;
    if (auto sourced = view_.query<wv2::ICoreWebView2_22>()) {
        hr = sourced->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            wv2::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    } else {
        hr = view_->AddWebResourceRequestedFilter(filter.c_str(), wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    if (FAILED(hr)) return tamo::fail("the IPC protocol's filter was refused: " + hresult_text(hr));
    return {};
}

Status WebviewCore::add_download_handler() {
    auto with_downloads = view_.query<wv2::ICoreWebView2_4>();
    if (!with_downloads) return {};  // a runtime before downloads were an event
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    // Left to the runtime (its own prompt and shelf); the navigation it took
    // over then ends as "aborted", which is no outage.
    auto handler = make_handler<wv2::ICoreWebView2DownloadStartingEventHandler>(
        "download starting", [weak](ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs*) {
            if (auto self = weak.lock()) self->download_took_over_ = true;
        });
    EventRegistrationToken token{};
    const HRESULT hr = with_downloads->add_DownloadStarting(handler.get(), &token);
    if (FAILED(hr)) return tamo::fail(std::string("download starting: ") + hresult_text(hr));
    // Removed through the interface it was added to.
    registrations_.emplace_back(
        ComPtr<ICoreWebView2>::share(with_downloads.get()),
        static_cast<EventRegistration::Remove>(&wv2::ICoreWebView2_4::remove_DownloadStarting), token);
    return {};
}

}  // namespace tamo::platform::win32
