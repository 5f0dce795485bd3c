#pragma once
// The check request's address: an endpoint template with its placeholders
// filled in.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/url.hpp"
#include "update/updater.hpp"

namespace tamo::update {

// Percent-encodes control bytes (0x00-0x1F, 0x7F), "+" and bytes above 0x7F;
// everything else stays.
std::string encode_version(std::string_view version);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} in
// both their percent-encoded (path) and literal forms, then parses the
// result; a failure carries the address parser's message.
Result<Url> check_address(const Url& endpoint, std::string_view version, const Target& target);

}  // namespace tamo::update
