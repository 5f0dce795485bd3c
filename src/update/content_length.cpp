/*
 * Reads the value in two passes, one that refuses unprintable bytes and one that builds the number
 * digit by digit.
 */
#include "update/content_length.hpp"

#include <limits>

namespace tamo::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
    }
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t total = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap silently: after
        // 1844674407370955161 a final 5 still fits, a 6 does not.
        if (total > (max - digit) / 10) return std::nullopt;
        total = total * 10 + digit;
    }
    return total;
}

}  // namespace tamo::update
