/*
 * Performs GET requests on one libcurl easy handle and passes the answer to the caller's two
 * callbacks. get() loops over hops: configure() points the handle at the current url and a fresh
 * Exchange, curl calls on_header and on_body during the transfer, and the Exchange then tells
 * get() whether to return, rethrow, fail or go on to a redirect's target. make_curl_client sets up
 * libcurl before it makes a handle, and the factory supplies an extra authority file to configs
 * that name none.
 */
#include "platform/gtk/gtk_http_curl.hpp"

#include <curl/curl.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/url.hpp"

namespace tamo::platform::gtk {
namespace {

using update::Header;
using update::http_error_text;
using update::HttpErrorKind;

constexpr int kMaxRedirects = 10;

struct EasyCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyCloser>;
using HeaderList = std::unique_ptr<curl_slist, ListCloser>;

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One response of one request: what the header and body callbacks saw.
struct Exchange {
    CURL* handle = nullptr;
    const std::string* url = nullptr;
    const update::HeadFn* on_head = nullptr;
    const update::PieceFn* on_piece = nullptr;

    std::vector<Header> headers;
    std::optional<std::string> redirect;  // Location of a redirect response
    bool head_delivered = false;
    bool stopped = false;  // the caller wanted no (more) body
    std::exception_ptr error;

    // A complete header block: an interim 1xx, a redirect, or the answer.
    bool end_of_headers() {
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) return true;
        update::HttpResponseHead head{static_cast<int>(status), headers, *url};
        // A redirect status without a Location falls through and goes to the caller as a normal
        // answer.
        if (is_redirect(status)) {
            if (auto location = head.header("Location")) {
                redirect = *location;
                return true;
            }
        }
        head_delivered = true;
        if (!(*on_head)(head)) stopped = true;
        return !stopped;
    }

    bool header_line(std::string_view line) {
        // A status line opens each header block, and one transfer can bring several, so the list
        // starts over.
        if (line.starts_with("HTTP/")) {
            headers.clear();
            return true;
        }
        if (line == "\r\n" || line == "\n") return end_of_headers();
        const std::string_view content = trim(line);
        if (content.empty()) return true;
        // "X-A: one" followed by the line "  two" becomes the value "one two". trim has already
        // taken the leading blank off content, so the test looks at the raw line.
        if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += " " + std::string(content);  // folded continuation
            return true;
        }
        // The first colon splits, so "Host: a:8080" gives the value "a:8080"; a line without a
        // colon is skipped.
        const auto colon = content.find(':');
        if (colon == std::string_view::npos) return true;
        headers.emplace_back(std::string(trim(content.substr(0, colon))),
                             std::string(trim(content.substr(colon + 1))));
        return true;
    }

    bool body(std::span<const std::uint8_t> piece) {
        if (!head_delivered || redirect) return true;  // a redirect's own body is dropped
        if (!(*on_piece)(piece)) stopped = true;
        return !stopped;
    }
};

// curl takes a count other than length as an error and ends the transfer, so returning 0 is how
// the Exchange stops it. An exception must not unwind through curl's C code; it waits in ex->error
// for get() to rethrow.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    try {
        return ex->header_line(std::string_view(data, length)) ? length : 0;
    } catch (...) {
        ex->error = std::current_exception();
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    try {
        return ex->body({reinterpret_cast<const std::uint8_t*>(data), length}) ? length : 0;
    } catch (...) {
        ex->error = std::current_exception();
        return 0;
    }
}

// An easy handle serves one transfer at a time, so get() must not run twice at once on the same
// client, be it from another thread or from inside a callback.
class CurlClient final : public update::HttpClient {
public:
    CurlClient(Easy handle, update::HttpClientConfig config, std::string ca_bundle)
        : handle_(std::move(handle)), config_(std::move(config)), ca_bundle_(std::move(ca_bundle)) {}

    Status get(const update::HttpRequest& request, const update::HeadFn& on_head,
               const update::PieceFn& on_piece) override {
        auto first = Url::parse(request.url);
        if (!first || !allowed(*first)) return fail(http_error_text(HttpErrorKind::Builder, request.url));

        HeaderList list;
        for (const auto& [name, value] : request.headers) {
            curl_slist* grown = curl_slist_append(list.get(), (name + ": " + value).c_str());
            if (grown == nullptr) return fail(http_error_text(HttpErrorKind::Builder, request.url));
            // On success grown heads the whole list, old nodes included, so the old pointer is let
            // go unfreed; reset alone would free nodes that grown still uses. On failure list
            // still owns what it had.
            list.release();
            list.reset(grown);
        }

        std::string url = first->href();
        for (int redirects = 0;; ++redirects) {
            Exchange ex;
            ex.handle = handle_.get();
            ex.url = &url;
            ex.on_head = &on_head;
            ex.on_piece = &on_piece;
            if (!configure(url, list.get(), ex)) return fail(http_error_text(HttpErrorKind::Builder, url));

            const CURLcode code = curl_easy_perform(handle_.get());
            // A callback that ends the transfer makes curl report a write error, so the stored
            // exception and the caller's own stop are looked at before code. A stop counts as
            // success.
            if (ex.error) std::rethrow_exception(ex.error);
            if (ex.stopped) return {};
            if (code != CURLE_OK) {
                return fail(
                    http_error_text(ex.head_delivered ? HttpErrorKind::Body : HttpErrorKind::Request, url));
            }
            if (!ex.redirect) {
                if (ex.head_delivered) return {};
                return fail(http_error_text(HttpErrorKind::Request, url));
            }

            auto next = Url::parse(*ex.redirect, url);
            if (!next) return fail(http_error_text(HttpErrorKind::Redirect, url));
            // With redirects at 9 the tenth redirect is still followed; at 10 the sum is 11 and
            // the eleventh fails. Each target passes the same scheme check as the first url.
            if (redirects + 1 > kMaxRedirects || !allowed(*next)) {
                return fail(http_error_text(HttpErrorKind::Redirect, next->href()));
            }
            url = next->href();
        }
    }

private:
    bool allowed(const Url& url) const {
        return url.scheme == "https" || (config_.allow_insecure_transport && url.scheme == "http");
    }

    bool configure(const std::string& url, curl_slist* headers, Exchange& ex) {
        CURL* h = handle_.get();
        const char* protocols = config_.allow_insecure_transport ? "http,https" : "https";
        // The chain ends at the first option curl refuses. Redirects stay off in curl so that
        // get() can check each target, and a proxy's CONNECT headers are held back so that
        // on_header sees the server's alone. curl keeps the addresses of headers and ex, so both
        // must live until the transfer ends.
        bool ok =
            curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, config_.accept_invalid_certs ? 0L : 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, config_.accept_invalid_hostnames ? 0L : 2L) ==
                CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex) == CURLE_OK;
        // The blob takes the place of curl's default authorities, so it is set only when there is
        // a bundle. With NOCOPY curl reads straight from ca_bundle_, which must stay unchanged
        // while the handle uses it.
        if (ok && !ca_bundle_.empty()) {
            curl_blob blob{ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
            ok = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
        }
        return ok;
    }

    Easy handle_;
    update::HttpClientConfig config_;
    std::string ca_bundle_;  // the system's authorities plus the extra one
};

}  // namespace

Result<std::unique_ptr<update::HttpClient>> make_curl_client(const update::HttpClientConfig& config) {
    static std::once_flag once;
    static CURLcode global = CURLE_OK;
    // The result of the one global setup is kept: if it failed, each later call fails too, without
    // a new try.
    std::call_once(once, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global != CURLE_OK) return fail(http_error_text(HttpErrorKind::Builder));

    Easy handle(curl_easy_init());
    if (!handle) return fail(http_error_text(HttpErrorKind::Builder));

    std::string bundle;
    if (!config.extra_ca_file.empty()) {
        auto extra = read_file(config.extra_ca_file);
        if (!extra) return fail(http_error_text(HttpErrorKind::Builder));
        // curl owns the string behind system_path, so it is not freed here. If the system's file
        // can't be read, the bundle holds the extra authorities alone.
        char* system_path = nullptr;
        if (curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &system_path) == CURLE_OK &&
            system_path != nullptr) {
            bundle = read_file(system_path).value_or("");
        }
        // Without the line break the last line of one PEM file and the first line of the next
        // would run together.
        if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
        bundle += *extra;
    }
    return std::unique_ptr<update::HttpClient>(
        std::make_unique<CurlClient>(std::move(handle), config, std::move(bundle)));
}

update::HttpClientFactory curl_client_factory(std::string extra_ca_file) {
    return [extra = std::move(extra_ca_file)](const update::HttpClientConfig& config) {
        // A file named in the config wins over the factory's; the copy leaves the caller's config
        // as it was.
        update::HttpClientConfig with_extra = config;
        if (with_extra.extra_ca_file.empty()) with_extra.extra_ca_file = extra;
        return make_curl_client(with_extra);
    };
}

}  // namespace tamo::platform::gtk
