// The Windows side of recovery (framework/platform_recovery.hpp): the
// platform's timer, and what the web view does for it: the failures it
// reports (a main-frame navigation that failed, a 5xx answer for the page,
// an engine process gone) and what it is asked to do (the shell's own page,
// the web view made again).
#include <string>

#include "base/diagnostics.hpp"
#include "framework/firewall.hpp"
#include "framework/outage.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_network_watch.hpp"
#include "platform/win32/win32_platform.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_ui_link.hpp"
#include "platform/win32/win32_webview_core.hpp"

namespace tamo::platform::win32 {
namespace {

// What a failed navigation's status means in the framework's words, and the
// small print for the own page; whether that is an outage is decided by the
// framework (framework/outage.hpp), not here.
struct KnownStatus {
    wv2::COREWEBVIEW2_WEB_ERROR_STATUS status;
    fw::LoadError error;
    const char* reason;
};

constexpr KnownStatus kKnownStatuses[] = {
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, fw::LoadError::Tls,
     "TLS: the certificate is for another host"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, fw::LoadError::Tls,
     "TLS: the certificate has expired"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, fw::LoadError::Tls,
     "TLS: the client certificate was not accepted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, fw::LoadError::Tls,
     "TLS: the certificate was revoked"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, fw::LoadError::Tls,
     "TLS: the certificate was not accepted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, fw::LoadError::Unreachable,
     "the server cannot be reached"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, fw::LoadError::TimedOut, "the connection timed out"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, fw::LoadError::BadResponse,
     "the server's answer was not understood"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, fw::LoadError::Unreachable,
     "the connection was aborted"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, fw::LoadError::Unreachable,
     "the connection was reset"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, fw::LoadError::Unreachable,
     "the network is disconnected"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, fw::LoadError::Unreachable,
     "the connection was refused"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, fw::LoadError::Unreachable,
     "the host name was not found"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, fw::LoadError::Cancelled, ""},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, fw::LoadError::BadResponse, "a redirect failed"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, fw::LoadError::Unknown, "an unexpected error"},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
     fw::LoadError::AuthRequired, ""},
    {wv2::COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, fw::LoadError::AuthRequired, ""},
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
        test_trace(
            {"the network is not watched (", watch.error().message, "): retries follow the pauses alone"});
        return std::unexpected(watch.error());
    }
    network_ = std::move(*watch);
    return {};
}

// -- the web view --------------------------------------------------------------

bool WebviewCore::report_failed_load(wv2::ICoreWebView2NavigationCompletedEventArgs* args) {
    if (args == nullptr) return false;
    // The own page's own load is nothing to recover from.
    if (own_page_loading_) return false;
    BOOL success = TRUE;
    (void)args->get_IsSuccess(&success);
    int http = 0;
    if (auto with_status = ComPtr<wv2::ICoreWebView2NavigationCompletedEventArgs>::share(args)
                               .query<wv2::ICoreWebView2NavigationCompletedEventArgs2>()) {
        (void)with_status->get_HttpStatusCode(&http);
    }
    // The plain event is the top document's (frames have their own).
    fw::LoadReport report{.url = navigating_to_,
                          .main_frame = true,
                          .download = download_took_over_,
                          .error = fw::LoadError::None,
                          .http_status = http};
    if (success == FALSE) {
        auto status = wv2::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
        (void)args->get_WebErrorStatus(&status);
        report.error = fw::LoadError::Unknown;
        for (const auto& known : kKnownStatuses) {
            if (known.status == status) {
                report.error = known.error;
                report.detail = known.reason;
            }
        }
    }
    return host_.load_ended(report);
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

Status WebviewCore::show_engine_lost(const fw::OwnPageText& words, const std::string& retry) {
    lost_page_.reset();
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    auto page = EngineLostPage::show(window_, widen(words.heading), widen(words.text), widen(retry), [weak] {
        if (auto self = weak.lock()) self->host_.retry_asked();
    });
    if (!page) return std::unexpected(page.error());
    lost_page_ = std::move(*page);
    return {};
}

void WebviewCore::resize_engine_lost(const RECT& client) {
    if (lost_page_) lost_page_->resize(client);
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
