#pragma once
// Base64 (RFC 4648 standard alphabet, strict '=' padding) and Z85.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(std::string_view data);
std::string base64_encode(const Bytes& data);
// Errors: "Invalid symbol {byte}, offset {n}.", "Invalid last symbol {byte},
// offset {n}.", "Invalid padding", "Invalid input length".
Result<Bytes> base64_decode(std::string_view text);

// ZeroMQ Z85. Encoding needs a length that is a multiple of 4, decoding a
// length that is a multiple of 5; other lengths and characters are errors.
Result<std::string> z85_encode(const Bytes& data);
Result<Bytes> z85_decode(std::string_view text);

}  // namespace tamo
