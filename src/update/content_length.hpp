#pragma once
// The package response's announced total length.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamo::update {

// The header value as a total: visible ASCII or tabs only, then an optional
// "+" and decimal digits that fit in 64 bits. Anything else announces nothing.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace tamo::update
