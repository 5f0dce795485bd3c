#pragma once
// The IPC protocol on WebView2. WebView2 cannot register a scheme of ours
// for a hosted page, so the page reaches the protocol at its localhost form
// ("http://tamoipc.localhost/<command>", names.hpp) and the web view hands
// every request to that address to the host (WebResourceRequested) instead
// of the network. Each becomes the framework's HttpRequest for the window's
// WebviewHost; its answer goes back as WebView2's response under a deferral,
// because the host may answer later.
#include <windows.h>

#include <objidl.h>

#include <cstddef>
#include <optional>
#include <string>

#include "framework/http_message.hpp"
#include "framework/invocation.hpp"
#include "framework/platform_host.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {

// Bodies above this size are refused with 413 before they reach the host.
inline constexpr std::size_t kMaxIpcBody = fw::kMaxInvocationBytes;

// The address filter of the protocol's requests: "http://tamoipc.localhost/*".
std::wstring ipc_request_filter();

// A request body read to its end: empty for no stream, nothing when it is
// longer than `limit` or cannot be read.
std::optional<std::string> read_request_body(IStream* body, std::size_t limit);

// The headers as CreateWebResourceResponse takes them: "Name: value" lines,
// each ended by CRLF. A header whose name is not an HTTP token, or whose
// value holds CR, LF or NUL, is left out: it could only forge other headers.
std::wstring response_header_lines(const fw::HttpHeaders& headers);

// The standard reason phrase of `status`; "" for a status it does not know.
std::string reason_phrase(int status);

// The serialised origin of the document at `url` ("https://host[:port]",
// "null" when opaque); nothing when `url` does not parse.
std::optional<std::string> origin_of_address(const std::string& url);

// Hands one WebResourceRequested event to `host` and answers it when the
// host responds, through `environment` (which makes the response). The
// request's origin is its Origin header: the origin of the document that
// sent it, which the page cannot set.
void forward_ipc_request(const ComPtr<wv2::ICoreWebView2Environment>& environment,
                         wv2::ICoreWebView2WebResourceRequestedEventArgs* args, fw::WebviewHost& host);

}  // namespace tamo::platform::win32
