#include "platform/win32/win32_webview_ipc.hpp"

#include <shlwapi.h>

#include <memory>
#include <string_view>
#include <utility>

#include "base/url.hpp"
#include "framework/firewall.hpp"
#include "framework/names.hpp"
#include "framework/platform_traits.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

bool token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool header_fits(const fw::HttpHeader& header) {
    if (header.name.empty()) return false;
    for (char c : header.name) {
        if (!token_char(c)) return false;
    }
    return header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

fw::HttpHeaders request_headers(wv2::ICoreWebView2WebResourceRequest* request) {
    fw::HttpHeaders out;
    ComPtr<wv2::ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(headers.put())) || !headers) return out;
    ComPtr<wv2::ICoreWebView2HttpHeadersCollectionIterator> it;
    if (FAILED(headers->GetIterator(it.put())) || !it) return out;
    BOOL has = FALSE;
    while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
        CoString name;
        CoString value;
        if (SUCCEEDED(it->GetCurrentHeader(name.put(), value.put()))) {
            out.push_back({narrow(name.view()), narrow(value.view())});
        }
        BOOL next = FALSE;
        if (FAILED(it->MoveNext(&next)) || !next) break;
    }
    return out;
}

// One request the host has not answered yet. Whatever happens to the answer
// function, the request is answered exactly once: with the host's response,
// or with an error when the host drops it or its response cannot be made.
// Never without a response: WebView2 would then send the request on to the
// network (the protocol's localhost address), invocation key and all.
class PendingResponse {
public:
    PendingResponse(ComPtr<wv2::ICoreWebView2Environment> environment,
                    ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args,
                    ComPtr<wv2::ICoreWebView2Deferral> deferral)
        : environment_(std::move(environment)),
          args_(std::move(args)),
          deferral_(std::move(deferral)),
          thread_(GetCurrentThreadId()) {}
    PendingResponse(const PendingResponse&) = delete;
    PendingResponse& operator=(const PendingResponse&) = delete;

    ~PendingResponse() {
        if (answered_) return;
        if (GetCurrentThreadId() == thread_) {
            respond(fw::HttpResponse{500, {{"Content-Type", "text/plain"}}, "the IPC request was dropped"});
            return;
        }
        // WebView2's objects belong to the UI thread: off it they are not
        // touched, not even released. Deliberately leaked (the host answers
        // on the UI thread, so this is a request dropped by a thread that
        // outlived it, while the process ends).
        (void)environment_.detach();
        (void)args_.detach();
        (void)deferral_.detach();
    }

    // UI thread.
    void respond(const fw::HttpResponse& response) {
        if (answered_) return;  // answered already: the contract says once
        answered_ = true;
        auto answer = make(response);
        if (!answer || FAILED(args_->put_Response(answer.get()))) {
            // The plainest error instead: no body (a stream is what runs out
            // first), no headers (one the runtime refuses may be why).
            fw::report_callback_failure("IPC response",
                                        "the answer could not be made; an error goes instead");
            auto error = make(fw::HttpResponse{500, {}, {}});
            if (!error || FAILED(args_->put_Response(error.get()))) {
                fw::report_callback_failure("IPC response", "not even an error could be made");
            }
        }
        if (deferral_) (void)deferral_->Complete();
    }

private:
    ComPtr<wv2::ICoreWebView2WebResourceResponse> make(const fw::HttpResponse& response) const {
        if (!environment_) return {};
        // No stream at all for an empty body (the content may be null).
        ComPtr<IStream> body;
        if (!response.body.empty()) {
            body =
                ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                                         static_cast<UINT>(response.body.size())));
            if (!body) return {};
        }
        ComPtr<wv2::ICoreWebView2WebResourceResponse> answer;
        if (FAILED(environment_->CreateWebResourceResponse(
                body.get(), response.status, widen(reason_phrase(response.status)).c_str(),
                response_header_lines(response.headers).c_str(), answer.put()))) {
            return {};
        }
        return answer;
    }

    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs> args_;
    ComPtr<wv2::ICoreWebView2Deferral> deferral_;
    DWORD thread_;
    bool answered_ = false;
};

}  // namespace

std::wstring ipc_request_filter() {
    const fw::PlatformTraits traits;
    return widen(fw::names::protocol_base(fw::names::kIpcScheme, traits.localhost_protocols,
                                          traits.http_scheme)) +
           L"*";
}

std::optional<std::string> read_request_body(IStream* body, std::size_t limit) {
    std::string out;
    if (body == nullptr) return out;
    char buffer[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = body->Read(buffer, sizeof buffer, &read);
        if (FAILED(hr)) return std::nullopt;
        if (read == 0) return out;
        if (out.size() + read > limit) return std::nullopt;
        out.append(buffer, read);
    }
}

std::wstring response_header_lines(const fw::HttpHeaders& headers) {
    std::string lines;
    for (const auto& header : headers) {
        if (!header_fits(header)) continue;
        lines += header.name;
        lines += ": ";
        lines += header.value;
        lines += "\r\n";
    }
    return widen(lines);
}

std::string reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "";
    }
}

std::optional<std::string> origin_of_address(const std::string& url) {
    auto parsed = Url::parse(url);
    if (!parsed) return std::nullopt;
    return parsed->origin();
}

void forward_ipc_request(const ComPtr<wv2::ICoreWebView2Environment>& environment,
                         wv2::ICoreWebView2WebResourceRequestedEventArgs* args, fw::WebviewHost& host) {
    ComPtr<wv2::ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put()))) deferral.reset();
    auto pending = std::make_shared<PendingResponse>(
        environment, ComPtr<wv2::ICoreWebView2WebResourceRequestedEventArgs>::share(args), deferral);
    const auto refuse = [&pending](int status, const char* why) {
        pending->respond(fw::HttpResponse{status, {{"Content-Type", "text/plain"}}, why});
    };
    // Without a deferral only an answer given before this handler returns
    // counts; the host may answer later.
    if (!deferral) return refuse(503, "the IPC request cannot wait for its answer");
    ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request)
        return refuse(400, "the IPC request cannot be read");

    ComPtr<IStream> content;
    if (FAILED(request->get_Content(content.put()))) content.reset();
    auto body = read_request_body(content.get(), kMaxIpcBody);
    if (!body) return refuse(413, "request body too large");
    CoString uri;
    CoString method;
    (void)request->get_Uri(uri.put());
    (void)request->get_Method(method.put());
    fw::HttpRequest http{method ? narrow(method.view()) : "GET", narrow(uri.view()),
                         request_headers(request.get()), std::move(*body)};
    // The engine sets Origin to the requesting document's origin on every
    // cross-origin request (the page lives on its own origin, the protocol on
    // its localhost one), and the page cannot change it. Never the web view's
    // current address when there is one: a frame of another origin may be
    // the sender.
    //
    // Without the header the request is judged as the web view's committed
    // document (WebviewHost::ipc_request). That grants nothing to another
    // origin: the engine leaves Origin out only of requests it sends without
    // CORS, GET and HEAD ones made by navigations and by elements such as
    // images, and those can carry neither a body nor the invocation key's
    // header, so the bridge refuses them whatever document they are judged
    // as (only POST and the OPTIONS preflight pass, and a POST always
    // carries Origin).
    std::optional<std::string> origin;
    if (auto header = fw::find_header(http.headers, "Origin")) origin = std::string(*header);
    host.ipc_request(std::move(http), std::move(origin),
                     [pending](fw::HttpResponse response) { pending->respond(response); });
}

}  // namespace tamo::platform::win32
