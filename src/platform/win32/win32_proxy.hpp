#pragma once
// Which proxy a request goes through. The proxy variables of the environment
// (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY; Windows matches their names
// in any case) come first; when none of the proxy ones is set, the user's
// Internet Settings (ProxyEnable, ProxyServer, ProxyOverride) decide.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/url.hpp"
#include "registry/registry.hpp"

namespace tamo::platform::win32 {

struct ProxySettings {
    // The environment; empty when unset.
    std::string http_proxy;
    std::string https_proxy;
    std::string all_proxy;
    std::string no_proxy;
    // HKCU\...\Internet Settings.
    bool enabled = false;   // ProxyEnable
    std::string server;     // ProxyServer: "host:port" or "http=host:port;https=host:port"
    std::string overrides;  // ProxyOverride: "*.corp;10.*;<local>"
};

// Reads the environment and the user's Internet Settings.
ProxySettings read_proxy_settings(registry::Registry& reg);

// The proxy for `url` as "host:port", or none for a direct
// connection. Fails with the proxy text that WinHTTP cannot use (a scheme
// other than http).
Result<std::optional<std::string>> choose_proxy(const ProxySettings& settings, const Url& url);

}  // namespace tamo::platform::win32
