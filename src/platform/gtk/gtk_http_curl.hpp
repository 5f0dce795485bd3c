#pragma once
// The update path's HTTP client on libcurl: certificate and host checks on
// unless the settings turn them off, the proxy variables of the environment,
// redirects followed by hand (at most 10, each https unless plain http is
// allowed), the body handed over piece by piece as curl delivers it, and no
// time limit.
#include <memory>
#include <string>

#include "base/result.hpp"
#include "update/http_client.hpp"

namespace tamo::platform::gtk {

Result<std::unique_ptr<update::HttpClient>> make_curl_client(const update::HttpClientConfig& config);

// A factory for the update commands. `extra_ca_file` (development builds and
// tamo-tool only) is added to every client's trusted authorities.
update::HttpClientFactory curl_client_factory(std::string extra_ca_file = {});

}  // namespace tamo::platform::gtk
