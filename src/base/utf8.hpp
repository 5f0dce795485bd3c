#pragma once
#include <string>
#include <string_view>

namespace tamo {

// Decodes bytes as UTF-8, replacing every maximal invalid subpart with
// U+FFFD (the WHATWG / Unicode "best practice" rule).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of code point `cp` (a scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);

}  // namespace tamo
