#include "base/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace tamo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The WHATWG Encoding Standard's UTF-8 decoder. Narrowing the allowed range
// of the first continuation byte after E0, ED, F0 and F4 rejects overlongs,
// surrogates and values above U+10FFFF at the first byte that proves them
// wrong, so each maximal invalid subpart yields exactly one U+FFFD.
//
// `on_valid(begin, end)` receives each well-formed sequence, `on_error()`
// each invalid subpart. Returns false if any error was seen.
template <class OnValid, class OnError>
bool decode(std::string_view bytes, OnValid on_valid, OnError on_error) {
    bool ok = true;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            on_valid(i, i + 1);
            ++i;
            continue;
        }
        std::size_t needed = 0;
        std::uint8_t lower = 0x80;
        std::uint8_t upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            ok = false;
            on_error();
            ++i;
            continue;
        }
        std::size_t seen = 0;
        std::size_t j = i + 1;
        while (seen < needed && j < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[j]);
            if (byte < lower || byte > upper) break;
            lower = 0x80;
            upper = 0xBF;
            ++seen;
            ++j;
        }
        if (seen == needed) {
            on_valid(i, j);
        } else {
            // The byte that broke the sequence starts the next round.
            ok = false;
            on_error();
        }
        i = j;
    }
    return ok;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    decode(
        bytes, [&](std::size_t begin, std::size_t end) { out.append(bytes.substr(begin, end - begin)); },
        [&] { out.append(kReplacement); });
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    return decode(
        bytes, [](std::size_t, std::size_t) {}, [] {});
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace tamo
