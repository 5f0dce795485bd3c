#pragma once
// The update path's HTTP client on WinHTTP: the system's certificate store
// and host-name check (the `dangerous` settings turn them off), the proxy
// variables and the user's Internet Settings, redirects followed by hand (at
// most 10, each https unless plain http is allowed), the body handed over
// piece by piece as WinHTTP delivers it, and no time limit.
#include <memory>
#include <string>

#include "base/result.hpp"
#include "update/http_client.hpp"

namespace tamo::platform::win32 {

Result<std::unique_ptr<update::HttpClient>> make_winhttp_client(const update::HttpClientConfig& config);

// A factory for the update commands. `extra_ca_file` (development builds and
// tamo-tool only) is trusted beside the system's authorities by every client.
update::HttpClientFactory winhttp_client_factory(std::string extra_ca_file = {});

}  // namespace tamo::platform::win32
