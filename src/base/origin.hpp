#pragma once
#include <cstdint>
#include <string>

#include "base/url.hpp"

namespace tamo {

// The hosted service's origin: https, one host, one port (443 in a product
// build). Page addresses, the access policy and the update endpoint use it.
struct ServiceOrigin {
    std::string host;
    std::uint16_t port = 443;

    // The root page address, "https://host/".
    Url root() const {
        Url url;
        url.scheme = "https";
        url.host = host;
        url.host_kind = HostKind::Domain;
        if (port != 443) url.port = port;
        url.path = {""};
        return url;
    }
};

}  // namespace tamo
