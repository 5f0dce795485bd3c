// tamo-tool's HTTP client where the backend has none yet: every request fails
// as a client that cannot be set up.
#include "update_context.hpp"

namespace tamo::tool {

update::HttpClientFactory tool_http_client(const std::string& /*extra_ca_file*/) {
    return [](const update::HttpClientConfig&) -> Result<std::unique_ptr<update::HttpClient>> {
        return fail(update::http_error_text(update::HttpErrorKind::Builder));
    };
}

update::BufferAdvice tool_buffer_advice() {
    return {};
}

}  // namespace tamo::tool
