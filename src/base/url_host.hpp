#pragma once
// Host parsing for the URL parser (internal to base/url*.cpp).
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"

namespace tamo::url_detail {

struct ParsedHost {
    std::string serialized;  // IPv6 in brackets, IPv4 dotted
    HostKind kind = HostKind::Domain;
};

// The standard's host parser; `is_opaque` is true for non-special URLs.
Result<ParsedHost> parse_host(std::string_view input, bool is_opaque);

}  // namespace tamo::url_detail
