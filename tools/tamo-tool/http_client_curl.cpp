// tamo-tool's HTTP client on the gtk backend.
#include "platform/gtk/http_curl.hpp"
#include "update_context.hpp"

namespace tamo::tool {

update::HttpClientFactory tool_http_client(const std::string& extra_ca_file) {
    return platform::curl_client_factory(extra_ca_file);
}

}  // namespace tamo::tool
