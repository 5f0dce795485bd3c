/*
 * Converts text between UTF-8 and UTF-16, and between UTF-8 and NUL-ended little-endian bytes.
 * UTF-8 input is repaired before it is decoded, and a surrogate without its partner is replaced as
 * the units are walked. The two byte-level functions sit on top of the string conversions and
 * order bytes by shifts, so the result does not depend on the host's byte order.
 */
#include "base/utf16.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace tamo {
namespace {

// Decodes one code point from valid UTF-8 (the input has been made valid by
// utf8_lossy first, so no checks are needed here).
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    };
    char32_t cp = 0;
    if (b0 < 0x80) {
        cp = b0;
        i += 1;
    } else if (b0 < 0xE0) {
        cp = (static_cast<char32_t>(b0 & 0x1Fu) << 6) | cont(1);
        i += 2;
    } else if (b0 < 0xF0) {
        cp = (static_cast<char32_t>(b0 & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
    } else {
        cp = (static_cast<char32_t>(b0 & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
    }
    return cp;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
    const std::string valid = utf8_lossy(utf8);
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units), so this
    // one reservation is enough.
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const char32_t cp = next_code_point(valid, i);
        if (cp >= 0x10000) {
            // U+1F600 gives v = 0xF600: the top bits 0x3D make 0xD83D, the low ten bits 0x200 make
            // 0xDE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        char32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                 (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            // The pair took two units, and the loop's own increment passes only one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cp = 0xFFFD;  // lone surrogate
        }
        append_utf8(out, cp);
    }
    return out;
}

Bytes utf16le_with_nul(std::string_view utf8) {
    const std::u16string units = utf8_to_utf16(utf8);
    Bytes out;
    out.reserve((units.size() + 1) * 2);
    for (const char16_t u : units) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string utf16le_to_utf8(const Bytes& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        // The test is on the whole unit, because single zero bytes are normal: "A" is stored as 41
        // 00.
        if (u == 0) break;
        units += u;
    }
    return utf16_to_utf8(units);
}

}  // namespace tamo
