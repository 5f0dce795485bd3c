#pragma once
// The preferred IPC transport: the page POSTs to the shell's own protocol,
// "<ipc base><URL-encoded command>", with the arguments as body and the two
// callback identifiers and the invocation key in headers. The answer carries
// the value, its content type, and a marker header that says which callback
// the page runs.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/http_message.hpp"
#include "framework/invocation.hpp"

namespace tamo::fw {

struct HttpInvocation {
    Invocation invocation;  // labels and page address still to be filled by the caller
    // The Origin to name in the CORS headers of the answer: the request's own
    // Origin when it is one of the allowed origins, else none.
    std::optional<std::string> allow_origin;
};

// Either an invocation for the bridge, or a response to send at once (the
// preflight answer, or the refusal of a malformed request).
using HttpDecoded = std::variant<HttpInvocation, HttpResponse>;

// `cors_origins`: ASCII-serialised origins allowed to call the protocol
// (the service origin).
HttpDecoded decode_http_request(const HttpRequest& request, const std::vector<std::string>& cors_origins);

HttpResponse encode_http_answer(const Answer& answer, const std::optional<std::string>& allow_origin);

// For an invocation the bridge dropped: no marker, so the page runs neither
// callback and its promise stays pending.
HttpResponse http_dropped_response(const std::optional<std::string>& allow_origin);

}  // namespace tamo::fw
