/*
 * Decodes a request to the IPC protocol into an invocation, or into a response that can be sent at
 * once, and encodes the answer to an invocation. The Origin header is matched first, because every
 * response built here needs the result for its CORS headers. The method is examined next, then the
 * address, the two callback headers, the key header and the body, and the first failure becomes a
 * 400 with its reason. The matched origin travels in HttpInvocation, so that the caller can hand
 * it to encode_http_answer() or http_dropped_response() later.
 */
#include "framework/ipc_http.hpp"

#include <charconv>
#include <cstdint>

#include "base/json_read.hpp"
#include "base/percent_encode.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "framework/names.hpp"

namespace tamo::fw {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kOctets = "application/octet-stream";

std::optional<std::string> allowed_origin(const HttpRequest& request,
                                          const std::vector<std::string>& origins) {
    auto origin = find_header(request.headers, "Origin");
    if (!origin) return std::nullopt;
    for (const auto& o : origins) {
        // The comparison is exact, so case, port or a trailing slash must agree with the
        // configured origin.
        if (o == *origin) return o;
    }
    return std::nullopt;
}

void add_cors(HttpHeaders& headers, const std::optional<std::string>& origin) {
    if (origin) {
        headers.push_back({"Access-Control-Allow-Origin", *origin});
        // Cross-origin pages may only read the headers listed here.
        headers.push_back({"Access-Control-Expose-Headers", std::string(names::kResponseHeader)});
    }
    // Sent even when no origin matched: the response depends on the request's Origin, and a cache
    // must not give one origin's response to another.
    headers.push_back({"Vary", "Origin"});
}

HttpResponse refuse(int status, const std::string& text, const std::optional<std::string>& origin) {
    HttpResponse r{status, {{"Content-Type", "text/plain; charset=utf-8"}}, text};
    add_cors(r.headers, origin);
    return r;
}

// The custom headers make a cross-origin POST one that the browser asks about beforehand. A header
// the page sends but this list lacks would make the browser withhold the POST, so a new request
// header has to be added here too.
HttpResponse preflight(const std::optional<std::string>& origin) {
    HttpResponse r{204, {}, {}};
    add_cors(r.headers, origin);
    r.headers.push_back({"Access-Control-Allow-Methods", "POST, OPTIONS"});
    r.headers.push_back({"Access-Control-Allow-Headers",
                         "Content-Type, " + std::string(names::kCallbackHeader) + ", " +
                             std::string(names::kErrorHeader) + ", " + std::string(names::kInvokeKeyHeader)});
    return r;
}

bool is_ipc_address(const Url& url) {
    if (!url.host) return false;
    if (url.scheme == names::kIpcScheme) return *url.host == "localhost";
    return (url.scheme == "http" || url.scheme == "https") &&
           *url.host == std::string(names::kIpcScheme) + ".localhost";
}

Result<std::string> command_from_url(std::string_view text) {
    auto url = Url::parse(text);
    if (!url || url->has_opaque_path || !is_ipc_address(*url)) return fail("not an IPC address");
    if (url->path.size() != 1 || url->path[0].empty()) return fail("the IPC address names no command");
    // Decoding comes after the segments are counted, so an encoded slash stays part of the name:
    // a%2Fb is one segment and gives the command a/b. Decoding can also produce arbitrary bytes,
    // hence the UTF-8 check that follows.
    std::string command = percent_decode(url->path[0]);
    if (!is_valid_utf8(command)) return fail("the command name is not UTF-8");
    return command;
}

Result<std::uint32_t> callback_id(const HttpRequest& request, std::string_view header) {
    auto value = find_header(request.headers, header);
    const std::string name(header);
    if (!value) return fail("missing " + name + " header");
    std::uint32_t id = 0;
    const char* end = value->data() + value->size();
    // Parsing stops at the first character that is no digit, so 12x yields 12 with ptr at the x;
    // comparing ptr with end is what refuses it.
    auto [ptr, ec] = std::from_chars(value->data(), end, id);
    // Decimal digits only: from_chars takes no sign, space or prefix, and
    // fails on overflow.
    if (value->empty() || ec != std::errc() || ptr != end) return fail("invalid " + name + " header");
    return id;
}

// The media type without parameters, in lower case.
std::string media_type(std::string_view content_type) {
    // Without a semicolon find() returns npos and substr() keeps the whole text. "Application/JSON
    // ; charset=utf-8" ends up as "application/json".
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    std::string lower(type);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

Result<InvokeBody> body_of(const HttpRequest& request) {
    auto type = find_header(request.headers, "Content-Type");
    if (!type) return fail("missing Content-Type header");
    const std::string media = media_type(*type);
    if (media == kOctets) return InvokeBody::from_bytes(Bytes(request.body.begin(), request.body.end()));
    if (media != kJson) return fail("unsupported Content-Type " + std::string(*type));
    auto read = read_json(request.body, JsonLimits{.max_bytes = kMaxInvocationBytes});
    if (!read) return fail("invalid JSON body: " + read.error().message);
    return InvokeBody::from_json(std::move(*read));
}

}  // namespace

HttpDecoded decode_http_request(const HttpRequest& request, const std::vector<std::string>& cors_origins) {
    const auto origin = allowed_origin(request, cors_origins);
    // Answered before the address and headers are looked at, since a preflight only names the
    // custom headers and does not carry their values.
    if (request.method == "OPTIONS") return preflight(origin);
    if (request.method != "POST") {
        HttpResponse r = refuse(405, "only POST and OPTIONS requests are accepted", origin);
        r.headers.push_back({"Allow", "POST, OPTIONS"});
        return r;
    }

    auto command = command_from_url(request.url);
    if (!command) return refuse(400, command.error().message, origin);
    auto callback = callback_id(request, names::kCallbackHeader);
    if (!callback) return refuse(400, callback.error().message, origin);
    auto error = callback_id(request, names::kErrorHeader);
    if (!error) return refuse(400, error.error().message, origin);
    auto key = find_header(request.headers, names::kInvokeKeyHeader);
    // Only presence and encoding are tested here; the key is passed on in the invocation without
    // being compared.
    if (!key || !is_valid_utf8(*key)) {
        return refuse(400, "missing or invalid " + std::string(names::kInvokeKeyHeader) + " header", origin);
    }
    auto body = body_of(request);
    if (!body) return refuse(400, body.error().message, origin);

    HttpInvocation out;
    out.invocation.command = std::move(*command);
    out.invocation.body = std::move(*body);
    out.invocation.callback = *callback;
    out.invocation.error = *error;
    out.invocation.key = std::string(*key);
    out.allow_origin = origin;
    return out;
}

HttpResponse encode_http_answer(const Answer& answer, const std::optional<std::string>& allow_origin) {
    // The status is 200 for a failed command too. The marker header tells the page which callback
    // to run, and the content type tells it how to read the value.
    HttpResponse r{200, {}, answer.body};
    r.headers.push_back({"Content-Type", std::string(answer.type == Answer::Type::Bytes ? kOctets : kJson)});
    r.headers.push_back({std::string(names::kResponseHeader),
                         std::string(answer.ok ? names::kResponseOk : names::kResponseError)});
    add_cors(r.headers, allow_origin);
    return r;
}

HttpResponse http_dropped_response(const std::optional<std::string>& allow_origin) {
    HttpResponse r{204, {}, {}};
    add_cors(r.headers, allow_origin);
    return r;
}

}  // namespace tamo::fw
