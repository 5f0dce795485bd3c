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

namespace tamo::win32 {
namespace {

using update::Header;
using update::HttpErrorKind;
using update::http_error_text;

constexpr int kMaxRedirects = 10;

struct InternetCloser {
    void operator()(void* handle) const noexcept { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The header block as received: names as the server wrote them, in order.
std::vector<Header> parse_raw_headers(std::string_view raw) {
    std::vector<Header> headers;
    bool status_line = true;
    while (!raw.empty()) {
        const auto end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
        if (status_line) {
            status_line = false;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += " " + std::string(trim(line));  // folded continuation
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return headers;
}

std::optional<std::string> raw_headers(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, text.data(),
                             &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return narrow(text);
}

// IPv6 literals go to WinHttpConnect without their brackets.
std::wstring connect_host(const Url& url) {
    std::string host = url.hostname();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return widen(host);
}

class WinHttpClient final : public update::HttpClient {
public:
    WinHttpClient(Internet session, update::HttpClientConfig config, ExtraRoots roots, ProxySettings proxies)
        : session_(std::move(session)),
          config_(std::move(config)),
          roots_(std::move(roots)),
          proxies_(std::move(proxies)) {}

    Status get(const update::HttpRequest& request, const update::HeadFn& on_head,
               const update::PieceFn& on_piece) override {
        auto first = Url::parse(request.url);
        if (!first || !allowed(*first)) return fail(http_error_text(HttpErrorKind::Builder, request.url));

        std::wstring headers;
        for (const auto& [name, value] : request.headers) headers += widen(name + ": " + value + "\r\n");

        Url url = *first;
        for (int redirects = 0;; ++redirects) {
            const std::string href = url.href();
            auto proxy = choose_proxy(proxies_, url);
            if (!proxy) return fail(http_error_text(HttpErrorKind::Builder, href));

            Internet connection(WinHttpConnect(session_.get(), connect_host(url).c_str(),
                                               static_cast<INTERNET_PORT>(url.effective_port().value_or(0)), 0));
            if (!connection) return fail(http_error_text(HttpErrorKind::Builder, href));
            const bool secure = url.scheme == "https";
            // The address is already serialised and percent-encoded: WinHTTP
            // must send it as it is.
            const std::wstring target = widen(url.pathname() + url.search());
            Internet exchange(WinHttpOpenRequest(
                connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (secure ? WINHTTP_FLAG_SECURE : 0)));
            if (!exchange || !configure(exchange.get(), secure, *proxy, headers)) {
                return fail(http_error_text(HttpErrorKind::Builder, href));
            }

            if (!WinHttpSendRequest(exchange.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                    0) ||
                !WinHttpReceiveResponse(exchange.get(), nullptr)) {
                return fail(http_error_text(HttpErrorKind::Request, href));
            }
            if (secure && !roots_.empty() && !config_.accept_invalid_certs) {
                const std::wstring host = config_.accept_invalid_hostnames ? std::wstring() : connect_host(url);
                if (!roots_.verify(exchange.get(), host)) return fail(http_error_text(HttpErrorKind::Request, href));
            }

            DWORD status = 0;
            DWORD size = sizeof(status);
            if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
                return fail(http_error_text(HttpErrorKind::Request, href));
            }
            auto raw = raw_headers(exchange.get());
            if (!raw) return fail(http_error_text(HttpErrorKind::Request, href));
            update::HttpResponseHead head{static_cast<int>(status), parse_raw_headers(*raw), href};

            if (is_redirect(status)) {
                if (auto location = head.header("Location")) {
                    auto next = Url::parse(*location, href);
                    if (!next) return fail(http_error_text(HttpErrorKind::Redirect, href));
                    if (redirects + 1 > kMaxRedirects || !allowed(*next)) {
                        return fail(http_error_text(HttpErrorKind::Redirect, next->href()));
                    }
                    url = *next;
                    continue;
                }
            }

            if (!on_head(head)) return {};
            return read_body(exchange.get(), href, on_piece);
        }
    }

private:
    bool allowed(const Url& url) const {
        return url.scheme == "https" || (config_.allow_insecure_transport && url.scheme == "http");
    }

    bool configure(HINTERNET exchange, bool secure, const std::optional<std::string>& proxy,
                   const std::wstring& headers) const {
        DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
        if (!WinHttpSetOption(exchange, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features))) return false;
        if (secure) {
            DWORD flags = 0;
            if (config_.accept_invalid_certs) {
                flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                         SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
            } else if (!roots_.empty()) {
                // Our own roots are checked after the handshake (ExtraRoots).
                flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            }
            if (config_.accept_invalid_hostnames) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
            if (flags != 0 && !WinHttpSetOption(exchange, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags))) {
                return false;
            }
        }
        std::wstring proxy_name = proxy ? widen(*proxy) : std::wstring();
        WINHTTP_PROXY_INFO info{};
        info.dwAccessType = proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
        info.lpszProxy = proxy ? proxy_name.data() : nullptr;
        if (!WinHttpSetOption(exchange, WINHTTP_OPTION_PROXY, &info, sizeof(info))) return false;
        if (!headers.empty() &&
            !WinHttpAddRequestHeaders(exchange, headers.c_str(), static_cast<DWORD>(headers.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return false;
        }
        return true;
    }

    static Status read_body(HINTERNET exchange, const std::string& href, const update::PieceFn& on_piece) {
        std::vector<std::uint8_t> buffer;
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(exchange, &available)) {
                return fail(http_error_text(HttpErrorKind::Body, href));
            }
            if (available == 0) return {};
            buffer.resize(available);
            DWORD read = 0;
            if (!WinHttpReadData(exchange, buffer.data(), available, &read)) {
                return fail(http_error_text(HttpErrorKind::Body, href));
            }
            if (read == 0) return {};
            if (!on_piece(std::span<const std::uint8_t>(buffer.data(), read))) return {};
        }
    }

    Internet session_;
    update::HttpClientConfig config_;
    ExtraRoots roots_;
    ProxySettings proxies_;
};

}  // namespace

Result<std::unique_ptr<update::HttpClient>> make_winhttp_client(const update::HttpClientConfig& config) {
    ExtraRoots roots;
    if (!config.extra_ca_file.empty()) {
        auto loaded = ExtraRoots::load(config.extra_ca_file);
        if (!loaded) return fail(http_error_text(HttpErrorKind::Builder));
        roots = std::move(*loaded);
    }
    // The proxy is chosen per request (each redirect may go elsewhere); the
    // session itself connects directly. No agent: the caller's User-Agent
    // header is the only one.
    Internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail(http_error_text(HttpErrorKind::Builder));
    // No time limit anywhere: zero means none to WinHTTP.
    if (!WinHttpSetTimeouts(session.get(), 0, 0, 0, 0)) return fail(http_error_text(HttpErrorKind::Builder));
    Win32Registry registry;
    return std::unique_ptr<update::HttpClient>(std::make_unique<WinHttpClient>(
        std::move(session), config, std::move(roots), read_proxy_settings(registry)));
}

update::HttpClientFactory winhttp_client_factory(std::string extra_ca_file) {
    return [extra = std::move(extra_ca_file)](const update::HttpClientConfig& config) {
        update::HttpClientConfig with_extra = config;
        if (with_extra.extra_ca_file.empty()) with_extra.extra_ca_file = extra;
        return make_winhttp_client(with_extra);
    };
}

}  // namespace tamo::win32
