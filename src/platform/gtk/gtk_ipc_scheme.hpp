#pragma once
// The IPC protocol as a custom URI scheme: each request becomes the
// framework's HttpRequest, goes to the invoking web view's WebviewHost
// (which knows its label and committed address), and is answered with the
// HttpResponse (status, headers including CORS, body).
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/http_message.hpp"
#include "framework/invocation.hpp"
#include "framework/platform_host.hpp"
#include "platform/gtk/gtk_ui_link.hpp"

namespace tamo::platform::gtk {

void register_ipc_scheme(WebKitWebContext* context, const std::string& scheme, std::shared_ptr<GtkUiLink> ui);

// Bodies above this size are refused with 413 before they reach the host.
inline constexpr std::size_t kMaxIpcBody = fw::kMaxInvocationBytes;

}  // namespace tamo::platform::gtk
