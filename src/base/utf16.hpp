#pragma once
// UTF-8 <-> UTF-16 for values the OS stores as UTF-16 (registry strings,
// window names). Invalid input becomes U+FFFD; nothing fails.
#include <string>
#include <string_view>

#include "base/base64.hpp"  // Bytes

namespace tamo {

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// UTF-16LE bytes of `utf8` followed by a NUL (two zero bytes): the stored form
// of a registry string, whose NUL counts in the stored length.
Bytes utf16le_with_nul(std::string_view utf8);

// Reads stored UTF-16LE bytes as text: stops at the first NUL, ignores an odd
// trailing byte.
std::string utf16le_to_utf8(const Bytes& bytes);

}  // namespace tamo
