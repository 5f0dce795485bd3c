// The Windows side of recovery (framework/platform_recovery.hpp): the
// platform's timer, and what the web view does for it: the failures it
// reports (a main-frame navigation that failed, a 5xx answer for the page,
// an engine process gone) and what it is asked to do (the shell's own page,
// the web view made again).
#include <string>

#include "base/diagnostics.hpp"
#include "framework/firewall.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_network_watch.hpp"
#include "platform/win32/win32_platform.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_ui_link.hpp"
#include "platform/win32/win32_webview_core.hpp"

namespace tamo::platform::win32 {
namespace {

// What a failed navigation's status says, or nothing for a failure that is
// no reason to leave the engine's page (a cancel, among them the shell's
// own refusals; a login asked for; the status the runtime does not name).
struct KnownStatus {
    wv2::COREWEBVIEW2_WEB_ERROR_STATUS status;
    fw::LoadFailureKind kind;
    const char* reason;
};

constexpr KnownStatus kKnownStatuses[] = {
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, fw::LoadFailureKind::Tls,
     "TLS: the certificate is for another host"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, fw::LoadFailureKind::Tls,
     "TLS: the certificate has expired"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, fw::LoadFailureKind::Tls,
     "TLS: the client certificate was not accepted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, fw::LoadFailureKind::Tls,
     "TLS: the certificate was revoked"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, fw::LoadFailureKind::Tls,
     "TLS: the certificate was not accepted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, fw::LoadFailureKind::Unreachable,
     "the server cannot be reached"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, fw::LoadFailureKind::Unreachable,
     "the connection timed out"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, fw::LoadFailureKind::Unreachable,
     "the server's answer was not understood"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, fw::LoadFailureKind::Unreachable,
     "the connection was aborted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, fw::LoadFailureKind::Unreachable,
     "the connection was reset"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, fw::LoadFailureKind::Unreachable,
     "the network is disconnected"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, fw::LoadFailureKind::Unreachable,
     "the connection was refused"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, fw::LoadFailureKind::Unreachable,
     "the host name was not found"},
};

// The scheme of a string-loaded document, whatever WebView2 reports it as.
bool is_string_document(const std::wstring& uri) {
    return uri.starts_with(L"data:") || uri == L"about:blank";
}

}  // namespace

// -- the platform ------------------------------------------------------------

Status Win32Platform::start_timer(std::chrono::milliseconds delay, std::function<void()> task) {
    return ui_->after(delay, std::move(task));
}

Status Win32Platform::watch_network(std::function<void()> on_up) {
    auto watch = Win32NetworkWatch::create(*ui_, std::move(on_up));
    if (!watch) {
        test_trace({"the network is not watched (", watch.error().message, "): retries follow the pauses alone"});
        return std::unexpected(watch.error());
    }
    network_ = std::move(*watch);
    return {};
}

// -- the web view --------------------------------------------------------------

bool WebviewCore::report_failed_load(wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
    if (args == nullptr) return false;
    BOOL success = TRUE;
    (void)args->get_IsSuccess(&success);
    // The own page's own load is nothing to recover from.
    if (own_page_loading_) return false;
    int http = 0;
    if (auto with_status = ComPtr<wv2::ICoreWebView2NavigationCompletedEventArgs>::share(args)
                               .query<wv2::ICoreWebView2NavigationCompletedEventArgs2>()) {
        (void)with_status->get_HttpStatusCode(&http);
    }
    if (http >= 500 && http <= 599) {
        return host_.load_failed(fw::LoadFailure{navigating_to_, fw::LoadFailureKind::ServerError,
                                                 "HTTP " + std::to_string(http)});
    }
    if (success != FALSE) return false;
    auto status = wv2::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    (void)args->get_WebErrorStatus(&status);
    for (const auto& known : kKnownStatuses) {
        if (known.status == status) {
            return host_.load_failed(fw::LoadFailure{navigating_to_, known.kind, known.reason});
        }
    }
    return false;
}

void WebviewCore::report_process_failure(wv2::ICoreWebView2ProcessFailedEventArgs* args) {
    auto kind = wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
    if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return;
    fw::ProcessFailure failure{};
    switch (kind) {
        case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            failure = fw::ProcessFailure::BrowserGone;
            break;
        case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            failure = fw::ProcessFailure::RendererGone;
            break;
        case wv2::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            failure = fw::ProcessFailure::RendererUnresponsive;
            break;
        default:
            // A frame's process, or a helper's: the runtime shows the frame's
            // own sad page, or starts the helper again; the page lives on.
            return;
    }
    own_page_loading_ = false;
    host_.process_failed(failure);
}

Status WebviewCore::show_own_page(const std::wstring& html) {
    if (!view_) return fail("the web view is gone");
    if (!scripts_out_ && !restoring_ && !script_id_.empty()) {
        const HRESULT hr = view_->RemoveScriptToExecuteOnDocumentCreated(script_id_.c_str());
        // With the scripts still in place, the own page would hold the key.
        if (FAILED(hr)) return fail("the page scripts could not be taken out: " + hresult_text(hr));
        script_id_.clear();
        scripts_out_ = true;
    }
    // Whatever was to follow the scripts' return is superseded.
    pending_url_.clear();
    own_page_loading_ = true;
    const HRESULT hr = view_->NavigateToString(html.c_str());
    if (FAILED(hr)) {
        own_page_loading_ = false;
        return fail(hresult_text(hr));
    }
    return {};
}

bool WebviewCore::scripts_in_place_for(const std::wstring& uri) {
    if (own_page_loading_ && is_string_document(uri)) return true;
    if (!scripts_out_ && !restoring_) return true;
    // A link on the own page ("try again"): its document would be made
    // without the page scripts. It goes again once they are back.
    restore_scripts_then_navigate(uri);
    return false;
}

void WebviewCore::restore_scripts_then_navigate(std::wstring url) {
    pending_url_ = std::move(url);
    if (restoring_) return;
    if (!scripts_out_) {
        auto target = std::move(pending_url_);
        pending_url_.clear();
        (void)navigate(target);
        return;
    }
    restoring_ = true;
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    auto done = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        "page scripts put back", [weak](HRESULT result, LPCWSTR id) {
            auto self = weak.lock();
            if (!self || !self->view_) return;
            self->restoring_ = false;
            if (FAILED(result) || id == nullptr) {
                // Without its scripts the page would run without a bridge:
                // the own page stays, and the next load tries again.
                fw::report_callback_failure("page scripts put back", hresult_text(result).c_str());
                return;
            }
            self->script_id_ = id;
            self->scripts_out_ = false;
            auto target = std::move(self->pending_url_);
            self->pending_url_.clear();
            if (target.empty()) return;
            if (auto st = self->navigate(target); !st) {
                fw::report_callback_failure("web view navigation", st.error().message.c_str());
            }
        });
    const HRESULT hr =
        view_->AddScriptToExecuteOnDocumentCreated(widen(document_script(scripts_)).c_str(), done.get());
    if (FAILED(hr)) {
        restoring_ = false;
        fw::report_callback_failure("page scripts put back", hresult_text(hr).c_str());
    }
}

Status WebviewCore::recreate() {
    // Handlers, drop target and controller of the browser that is gone.
    close();
    script_id_.clear();
    scripts_out_ = false;
    restoring_ = false;
    pending_url_.clear();
    own_page_loading_ = false;
    own_page_shown_ = false;
    recreating_ = true;
    queue_.reopen();
    if (auto st = start(options_, browser_extensions_); !st) {
        recreating_ = false;
        give_up(st.error().message);
        return st;
    }
    return {};
}

}  // namespace tamo::platform::win32
