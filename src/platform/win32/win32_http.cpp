/*
 * Fetches a URL with GET through WinHTTP and streams the answer to two callbacks, one for the head
 * and one for the body pieces. The factory function loads any extra roots, makes sure a session
 * can be opened and reads the proxy settings; after that the client only reads its members. Each
 * pass of the loop in get() is one hop with its own session, connection and request, which ends in
 * a followed redirect, a delivered response or an error. The error kind tells the stage: Builder
 * before that hop is sent, then Request, Redirect or Body.
 */
#include "platform/win32/win32_http.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include <windows.h>

#include <winhttp.h>

#include "base/url.hpp"
#include "platform/win32/win32_proxy.hpp"
#include "platform/win32/win32_registry.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_tls.hpp"

namespace tamo::platform::win32 {
namespace {

using update::Header;
using update::http_error_text;
using update::HttpErrorKind;

// Counts redirects followed, not requests: one get() may send up to eleven requests.
constexpr int kMaxRedirects = 10;

// WinHTTP handles need WinHttpCloseHandle, not CloseHandle. unique_ptr does not call its deleter
// for null, so no test is needed here.
struct InternetCloser {
    void operator()(void* handle) const noexcept { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// Other 3xx answers, such as 304, are not followed and reach the caller as ordinary responses.
bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The result is a view into the argument, so callers copy it before the underlying text goes away.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The header block as received: names as the server wrote them, in order.
std::vector<Header> parse_raw_headers(std::string_view raw) {
    std::vector<Header> headers;
    bool status_line = true;
    while (!raw.empty()) {
        // On a last line without a newline, find gives npos: substr then takes the whole rest and
        // raw becomes empty, which ends the loop.
        const auto end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
        if (status_line) {
            status_line = false;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // A line that starts with a blank continues the value before it: "X-A: one" followed by "
        // two" becomes the single header X-A with the value "one two".
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += " " + std::string(trim(line));  // folded continuation
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        headers.emplace_back(std::string(trim(line.substr(0, colon))),
                             std::string(trim(line.substr(colon + 1))));
    }
    return headers;
}

// Asks twice: the first call has no buffer and is expected to fail, leaving the needed size in
// bytes; the second fills the text.
std::optional<std::string> raw_headers(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    // Any other error means there is no header block to fetch, and size cannot be relied on.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    // After success, size is the length in bytes without the terminator, so this cuts off the
    // terminator and the spare character.
    text.resize(size / sizeof(wchar_t));
    return narrow(text);
}

// The length the framing of the body follows: a Content-Length of digits
// only (what WinHTTP itself goes by); anything else declares nothing.
std::optional<std::uint64_t> declared_length(const update::HttpResponseHead& head) {
    const auto text = head.header("Content-Length");
    // Nineteen digits at most: the largest such number, just under 10^19, still fits in 64 bits
    // (about 1.8 * 10^19), so the sum below cannot overflow.
    if (!text || text->empty() || text->size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// IPv6 literals go to WinHttpConnect without their brackets.
std::wstring connect_host(const Url& url) {
    std::string host = url.hostname();
    // "[::1]" becomes "::1"; names and IPv4 addresses pass through unchanged.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return widen(host);
}

// A session for one exchange, connecting directly or through `proxy`. The
// caller's User-Agent header is the only one (no agent name here), and no
// time limit applies anywhere (zero means none to WinHTTP).
Internet open_session(const std::optional<std::string>& proxy) {
    const std::wstring name = proxy ? widen(*proxy) : std::wstring();
    Internet session(WinHttpOpen(nullptr,
                                 proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 proxy ? name.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // If the limits cannot be lifted the session is dropped, so callers need only test for null.
    if (session && !WinHttpSetTimeouts(session.get(), 0, 0, 0, 0)) session.reset();
    return session;
}

class WinHttpClient final : public update::HttpClient {
public:
    WinHttpClient(update::HttpClientConfig config, ExtraRoots roots, ProxySettings proxies)
        : config_(std::move(config)), roots_(std::move(roots)), proxies_(std::move(proxies)) {}

    // Success means the exchange was not broken, not that the whole body arrived: a callback that
    // returns false also ends it with success. on_head runs at most once, for the final response;
    // followed redirects are not shown to it.
    Status get(const update::HttpRequest& request, const update::HeadFn& on_head,
               const update::PieceFn& on_piece) override {
        auto first = Url::parse(request.url);
        if (!first || !allowed(*first)) return fail(http_error_text(HttpErrorKind::Builder, request.url));

        std::wstring headers;
        // One block with each header ended by CRLF, the form WinHttpAddRequestHeaders takes. It is
        // built once and used for every hop.
        for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value + "\r\n");

        Url url = *first;
        // There is no end condition: only a followed redirect starts another pass, and every other
        // path returns.
        for (int redirects = 0;; ++redirects) {
            const std::string href = url.href();
            // Each hop chooses its own proxy, so each has its own session.
            auto proxy = choose_proxy(proxies_, url);
            // Two levels: this test catches a failed choice, while a successful one may still hold
            // no proxy, which means a direct connection.
            if (!proxy) return fail(http_error_text(HttpErrorKind::Builder, href));
            const Internet session = open_session(*proxy);
            if (!session) return fail(http_error_text(HttpErrorKind::Builder, href));

            // Port 0 is WinHTTP's default port, which it resolves to 80 or 443 by whether the
            // request is secure.
            Internet connection(WinHttpConnect(session.get(), connect_host(url).c_str(),
                                               static_cast<INTERNET_PORT>(url.effective_port().value_or(0)),
                                               0));
            if (!connection) return fail(http_error_text(HttpErrorKind::Builder, href));
            const bool secure = url.scheme == "https";
            // The address is already serialised and percent-encoded: WinHTTP
            // must send it as it is.
            const std::wstring target = widen(url.pathname() + url.search());
            Internet exchange(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 WINHTTP_FLAG_ESCAPE_DISABLE |
                                                     WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                                     (secure ? WINHTTP_FLAG_SECURE : 0)));
            // The options must be in place before sending, since the TLS handshake happens during
            // the send.
            if (!exchange || !configure(exchange.get(), secure, headers)) {
                return fail(http_error_text(HttpErrorKind::Builder, href));
            }

            if (!WinHttpSendRequest(exchange.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                                    0, 0, 0) ||
                !WinHttpReceiveResponse(exchange.get(), nullptr)) {
                return fail(http_error_text(HttpErrorKind::Request, href));
            }
            // The other half of the unknown-CA flag set in configure(): with that flag WinHTTP no
            // longer insists on a known issuer, so this must pass before the status, headers or
            // body are used.
            if (secure && !roots_.empty() && !config_.accept_invalid_certs) {
                const std::wstring host =
                    config_.accept_invalid_hostnames ? std::wstring() : connect_host(url);
                if (!roots_.verify(exchange.get(), host))
                    return fail(http_error_text(HttpErrorKind::Request, href));
            }

            DWORD status = 0;
            DWORD size = sizeof(status);
            // The number flag makes WinHTTP write a DWORD instead of text, which is why size is
            // that of status.
            if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
                return fail(http_error_text(HttpErrorKind::Request, href));
            }
            auto raw = raw_headers(exchange.get());
            if (!raw) return fail(http_error_text(HttpErrorKind::Request, href));
            // The head carries this hop's address, so after redirects the caller sees where the
            // response really came from.
            update::HttpResponseHead head{static_cast<int>(status), parse_raw_headers(*raw), href};

            if (is_redirect(status)) {
                // A redirect status without a Location header falls through and is delivered like
                // any other response.
                if (auto location = head.header("Location")) {
                    auto next = Url::parse(*location, href);
                    if (!next) return fail(http_error_text(HttpErrorKind::Redirect, href));
                    // With ten redirects already followed, 10 + 1 > 10 refuses the next. The
                    // scheme is tested again on each hop, so https cannot lead to plain http
                    // unless the configuration allows it. The error names the refused target, not
                    // the current address.
                    if (redirects + 1 > kMaxRedirects || !allowed(*next)) {
                        return fail(http_error_text(HttpErrorKind::Redirect, next->href()));
                    }
                    url = *next;
                    continue;
                }
            }

            if (!on_head(head)) return {};
            return read_body(exchange.get(), href, declared_length(head), on_piece);
        }
    }

private:
    bool allowed(const Url& url) const {
        return url.scheme == "https" || (config_.allow_insecure_transport && url.scheme == "http");
    }

    // Must run between opening and sending the request. False means some setting did not take, and
    // get() then gives up rather than send without it.
    bool configure(HINTERNET exchange, bool secure, const std::wstring& headers) const {
        // No keep-alive: a pooled connection would skip the certificate check
        // of this client's own rules (WinHTTP checks only at the handshake,
        // and Wine's pool is shared by every session of the process).
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                         WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
        if (!WinHttpSetOption(exchange, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features)))
            return false;
        if (secure) {
            DWORD flags = 0;
            // A wrong host name is not covered by these flags; it has its own switch below.
            if (config_.accept_invalid_certs) {
                flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                         SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
            } else if (!roots_.empty()) {
                // Our own roots are checked after the handshake (ExtraRoots).
                flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            }
            if (config_.accept_invalid_hostnames) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
            // With no flags the option is left alone and WinHTTP's full checks stay on.
            if (flags != 0 &&
                !WinHttpSetOption(exchange, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags))) {
                return false;
            }
        }
        // The two flags together overwrite a header that is already on the request and add one
        // that is not.
        if (!headers.empty() &&
            !WinHttpAddRequestHeaders(exchange, headers.c_str(), static_cast<DWORD>(headers.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return false;
        }
        return true;
    }

    // A body that ends before its declared length is broken, even where
    // WinHTTP reports the early close as the end (Wine does).
    static Status read_body(HINTERNET exchange, const std::string& href,
                            std::optional<std::uint64_t> declared, const update::PieceFn& on_piece) {
        std::vector<std::uint8_t> buffer;
        std::uint64_t received = 0;
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(exchange, &available)) {
                return fail(http_error_text(HttpErrorKind::Body, href));
            }
            if (available == 0) {
                // With 1000 bytes declared and 600 received this is an error. Without a declared
                // length an early end cannot be told from a real one and counts as complete.
                if (declared && received < *declared) return fail(http_error_text(HttpErrorKind::Body, href));
                return {};
            }
            buffer.resize(available);
            DWORD read = 0;
            if (!WinHttpReadData(exchange, buffer.data(), available, &read)) {
                return fail(http_error_text(HttpErrorKind::Body, href));
            }
            if (read == 0) {
                if (declared && received < *declared) return fail(http_error_text(HttpErrorKind::Body, href));
                return {};
            }
            received += read;
            // The span points into buffer, which the next round overwrites, so the callback must
            // copy what it keeps. Stopping here skips the length check, because the caller chose
            // to end early.
            if (!on_piece(std::span<const std::uint8_t>(buffer.data(), read))) return {};
        }
    }

    update::HttpClientConfig config_;
    ExtraRoots roots_;
    ProxySettings proxies_;
};

}  // namespace

Result<std::unique_ptr<update::HttpClient>> make_winhttp_client(const update::HttpClientConfig& config) {
    ExtraRoots roots;
    if (!config.extra_ca_file.empty()) {
        auto loaded = ExtraRoots::load(config.extra_ca_file);
        // A named file that does not load fails the whole client instead of quietly leaving only
        // the system's roots.
        if (!loaded) return fail(http_error_text(HttpErrorKind::Builder));
        roots = std::move(*loaded);
    }
    // WinHTTP must be there at all: a client that cannot open a session is a
    // builder failure, before any request.
    if (!open_session(std::nullopt)) return fail(http_error_text(HttpErrorKind::Builder));
    // Proxy settings are read once, here; a later change reaches only clients made afterwards.
    Win32Registry registry;
    return std::unique_ptr<update::HttpClient>(
        std::make_unique<WinHttpClient>(config, std::move(roots), read_proxy_settings(registry)));
}

// The file given here is only a fallback: a configuration that names its own extra_ca_file keeps
// it. The configuration is const, so a copy is changed.
update::HttpClientFactory winhttp_client_factory(std::string extra_ca_file) {
    return [extra = std::move(extra_ca_file)](const update::HttpClientConfig& config) {
        update::HttpClientConfig with_extra = config;
        if (with_extra.extra_ca_file.empty()) with_extra.extra_ca_file = extra;
        return make_winhttp_client(with_extra);
    };
}

}  // namespace tamo::platform::win32
