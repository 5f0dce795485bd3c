#pragma once
// Percent-encoding and -decoding as the URL parser, the URL API and
// application/x-www-form-urlencoded use them. Text is UTF-8; every byte of a
// non-ASCII code point is always encoded, whatever the set.
#include <cstdint>
#include <string>
#include <string_view>

namespace tamo {

// The standard's percent-encode sets, each a superset of the one before it
// (fragment and query both extend C0Control; the rest form one chain).
enum class EncodeSet : std::uint8_t {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

// Whether byte `c` must be percent-encoded in `set` (always true for >= 0x80).
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `input` to `out`, percent-encoding the bytes that `set` holds. With
// `space_as_plus`, U+0020 becomes '+' instead (form encoding).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Replaces each "%XX" (two hex digits) by its byte; any other '%' stays.
std::string percent_decode(std::string_view input);

}  // namespace tamo
