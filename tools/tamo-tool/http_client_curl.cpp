// tamo-tool's HTTP client and buffer advice on the gtk backend.
#include "platform/gtk/http_curl.hpp"
#include "platform/gtk/memory_advice.hpp"
#include "update_context.hpp"

namespace tamo::tool {

update::HttpClientFactory tool_http_client(const std::string& extra_ca_file) {
    return platform::curl_client_factory(extra_ca_file);
}

update::BufferAdvice tool_buffer_advice() {
    return platform::advise_huge_pages;
}

}  // namespace tamo::tool
