// tamo-tool's HTTP client and buffer advice on the gtk backend.
#include "platform/gtk/gtk_http_curl.hpp"
#include "platform/gtk/gtk_memory_advice.hpp"
#include "update_context.hpp"

namespace tamo::tool {

update::HttpClientFactory tool_http_client(const std::string& extra_ca_file) {
    return platform::gtk::curl_client_factory(extra_ca_file);
}

update::BufferAdvice tool_buffer_advice() {
    return platform::gtk::advise_huge_pages;
}

}  // namespace tamo::tool
