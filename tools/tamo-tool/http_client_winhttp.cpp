// tamo-tool's HTTP client on the win32 backend: WinHTTP.
#include "platform/win32/win32_http.hpp"
#include "update_context.hpp"

namespace tamo::tool {

update::HttpClientFactory tool_http_client(const std::string& extra_ca_file) {
    return platform::win32::winhttp_client_factory(extra_ca_file);
}

update::BufferAdvice tool_buffer_advice() {
    return {};
}

}  // namespace tamo::tool
