#include "platform/gtk/gtk_ipc_scheme.hpp"

#include <libsoup/soup.h>

#include <optional>
#include <string_view>
#include <utility>

#include "framework/firewall.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::platform::gtk {
namespace {

struct SchemeData {
    std::shared_ptr<GtkUiLink> ui;
};

std::string media_type(std::string_view content_type) {
    std::string_view t = content_type.substr(0, content_type.find(';'));
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return std::string(t);
}

void finish_with(WebKitURISchemeRequest* request, const fw::HttpResponse& response) {
    GBytesPtr bytes(g_bytes_new(response.body.data(), response.body.size()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto answer =
        adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& h : response.headers) {
        soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
        if (g_ascii_strcasecmp(h.name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(answer.get(), media_type(h.value).c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void finish_error(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// One request the host has not answered yet. Whatever happens to the
// answer function, the request is finished exactly once, on the UI thread:
// with the host's answer, or with an error when the host drops it.
class PendingRequest {
public:
    PendingRequest(WebKitURISchemeRequest* request, std::shared_ptr<GtkUiLink> ui)
        : request_(retain(request)), ui_(std::move(ui)) {}
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    ~PendingRequest() {
        if (!request_) return;
        if (ui_->on_ui_thread()) {
            finish_error(request_.get(), "the IPC request was dropped");
            return;
        }
        // Off the UI thread WebKit must not be touched; when the loop is
        // gone as well, the request is simply left (the process is ending).
        auto* raw = request_.release();
        if (!ui_->post([raw] {
                GObjectPtr<WebKitURISchemeRequest> r(raw);
                finish_error(r.get(), "the IPC request was dropped");
            })) {
            // Deliberately leaked: unreferencing it here could finalise a
            // WebKit object off its thread.
        }
    }

    void respond(fw::HttpResponse response) {
        if (!request_) return;  // answered already: the contract says once
        auto* raw = request_.release();
        (void)ui_->run_or_post([raw, r = std::move(response)] {
            GObjectPtr<WebKitURISchemeRequest> request(raw);
            finish_with(request.get(), r);
        });
    }

private:
    GObjectPtr<WebKitURISchemeRequest> request_;
    std::shared_ptr<GtkUiLink> ui_;
};

fw::HttpHeaders request_headers(WebKitURISchemeRequest* request) {
    fw::HttpHeaders out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers == nullptr) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.push_back({name, value});
    return out;
}

// The body, or nothing when it is larger than kMaxIpcBody or unreadable.
std::optional<std::string> request_body(WebKitURISchemeRequest* request) {
    auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
    std::string body;
    if (!stream) return body;
    char buffer[16384];
    for (;;) {
        GError* raw_error = nullptr;
        const gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, &raw_error);
        GErrorPtr error(raw_error);
        if (n < 0) return std::nullopt;
        if (n == 0) return body;
        if (body.size() + static_cast<std::size_t>(n) > kMaxIpcBody) return std::nullopt;
        body.append(buffer, static_cast<std::size_t>(n));
    }
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
    fw::firewall("IPC request", [&] {
        const auto& data = *static_cast<SchemeData*>(user_data);
        fw::WebviewHost* host = webview_host(webkit_uri_scheme_request_get_web_view(request));
        if (host == nullptr) {
            finish_error(request, "no handler for this web view");
            return;
        }
        auto pending = std::make_shared<PendingRequest>(request, data.ui);
        auto body = request_body(request);
        if (!body) {
            pending->respond(
                fw::HttpResponse{413, {{"Content-Type", "text/plain"}}, "request body too large"});
            return;
        }
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        fw::HttpRequest http{method != nullptr ? method : "GET", webkit_uri_scheme_request_get_uri(request),
                             request_headers(request), std::move(*body)};
        // The engine sets Origin to the requesting frame's origin on every
        // cross-origin request, and the page cannot change it.
        std::optional<std::string> origin;
        if (auto header = fw::find_header(http.headers, "Origin")) origin = std::string(*header);
        host->ipc_request(std::move(http), std::move(origin),
                          [pending](fw::HttpResponse response) { pending->respond(std::move(response)); });
    });
}

void release_scheme_data(gpointer data) {
    delete static_cast<SchemeData*>(data);
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, const std::string& scheme,
                         std::shared_ptr<GtkUiLink> ui) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_request,
                                           new SchemeData{std::move(ui)}, &release_scheme_data);
}

}  // namespace tamo::platform::gtk
