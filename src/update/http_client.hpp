#pragma once
// The HTTP client the update path needs: one GET at a time, the response head
// first, then the body piece by piece as the network hands it over. Backends
// implement it (libcurl on gtk, WinHTTP on win32); tests use a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace tamo::update {

using Header = std::pair<std::string, std::string>;

struct HttpRequest {
    std::string url;
    std::vector<Header> headers;
};

struct HttpResponseHead {
    int status = 0;
    std::vector<Header> headers;  // in arrival order, names as the server wrote them
    std::string url;              // the address that answered (after redirects)

    // First header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Certificate and transport rules for one client. The three `dangerous`
// settings of the updater map onto the first three fields.
struct HttpClientConfig {
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
    // Plain http allowed for the request and its redirects.
    bool allow_insecure_transport = false;
    // Development builds and tamo-tool: one more trusted certificate authority
    // (PEM file), added to the system's for this client only.
    std::string extra_ca_file;
};

// Returns whether the body should be read; false ends the exchange there.
using HeadFn = std::function<bool(const HttpResponseHead&)>;
// One piece of the body; false stops reading.
using PieceFn = std::function<bool(std::span<const std::uint8_t>)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends a GET for `request`, following at most 10 redirects (each one
    // https unless the config allows plain http). Calls `on_head` once for
    // the final response, then `on_piece` for each body piece unless
    // `on_head` said no. A caller that stops early gets success.
    // Errors carry the texts of `http_error_text`.
    virtual Status get(const HttpRequest& request, const HeadFn& on_head, const PieceFn& on_piece) = 0;
};

// The first header of that name in `headers` (ASCII case-insensitive).
std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name);

// A fresh client per request; fails with "builder error" texts.
using HttpClientFactory = std::function<Result<std::unique_ptr<HttpClient>>(const HttpClientConfig&)>;

enum class HttpErrorKind : std::uint8_t { Builder, Request, Redirect, Body, Decode, Upgrade };

// "error sending request for url (https://...)" and its kin; without an
// address the text ends after the kind.
std::string http_error_text(HttpErrorKind kind, std::optional<std::string_view> url = std::nullopt);

}  // namespace tamo::update
