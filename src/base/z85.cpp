// Z85 (ZeroMQ RFC 32): 4 bytes, big-endian, as 5 base-85 digits.
#include <array>
#include <cstddef>

#include "base/base64.hpp"

namespace tamo {
namespace {

constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
// Digits run from 0 to 84, so this value cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xFF;

// Inverts the alphabet at compile time. The bound of 85 leaves out the string literal's closing
// NUL, so a zero byte stays invalid like any other byte outside the alphabet.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (std::uint8_t i = 0; i < 85; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = make_decode_table();

// Bytes outside visible ASCII are given by number, which keeps control bytes and pieces of
// multi-byte characters out of the error text. A space becomes "byte 32".
std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F) return std::string("'") + c + "'";
    return "byte " + std::to_string(byte);
}

}  // namespace

// Nothing is padded: a length that is not a multiple of 4 is an error, and empty input gives an
// empty string.
Result<std::string> z85_encode(const Bytes& data) {
    if (data.size() % 4 != 0) {
        return fail("Z85 input length must be a multiple of 4 bytes, got " + std::to_string(data.size()));
    }
    std::string out;
    out.reserve(data.size() / 4 * 5);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                              (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
        char group[5];
        // Remainders come out lowest digit first, so the group is filled from its end. Bytes 00 00
        // 00 56 are 86, which is 1 * 85 + 1 and gives "00011".
        for (int k = 4; k >= 0; --k) {
            group[k] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<Bytes> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return fail("Z85 text length must be a multiple of 5 characters, got " + std::to_string(text.size()));
    }
    Bytes out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // 85^5 - 1 exceeds 32 bits, so the group is summed in 64 bits.
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            // The cast keeps bytes from 0x80 up from becoming negative indexes where char is
            // signed.
            const std::uint8_t digit = kDecode[static_cast<unsigned char>(text[i + k])];
            if (digit == kInvalid) {
                return fail("invalid Z85 character " + shown(text[i + k]) + " at offset " +
                            std::to_string(i + k));
            }
            value = value * 85 + digit;
        }
        // "#####" is 84 five times, or 4437053124, which is above 4294967295 and has no four-byte
        // form.
        if (value > 0xFFFFFFFFu) {
            return fail("Z85 group at offset " + std::to_string(i) + " exceeds 2^32-1");
        }
        out.push_back(static_cast<std::uint8_t>(value >> 24));
        out.push_back(static_cast<std::uint8_t>(value >> 16));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

}  // namespace tamo
