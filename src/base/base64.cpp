/*
 * Converts between bytes and padded base64 text. Encoding takes three bytes at a time; decoding
 * first checks the whole text, then gathers bits, and accepts only the one spelling that encoding
 * would produce.
 */
#include "base/base64.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace tamo {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// One entry for each byte value, so any input byte can index it unchecked. Real values end at 63
// and cannot clash with kInvalid.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = make_decode_table();

std::string encode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        // "Man" gives 0x4D616E, cut into 19, 22, 5 and 46: "TWFu". The top group needs no mask, as
        // v has only 24 bits.
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += kAlphabet[(v >> 6) & 0x3F];
        out += kAlphabet[v & 0x3F];
    }
    // One or two bytes are left, the missing ones counting as zero: "M" becomes "TQ==", "Ma"
    // becomes "TWE=".
    if (const std::size_t rest = size - i; rest > 0) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 0x3F];
        out += rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::unexpected<Error> invalid_symbol(unsigned char byte, std::size_t offset, bool last = false) {
    return fail(std::string(last ? "Invalid last symbol " : "Invalid symbol ") + std::to_string(byte) +
                ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string base64_encode(std::string_view data) {
    return encode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::string base64_encode(const Bytes& data) {
    return encode(data.data(), data.size());
}

Result<Bytes> base64_decode(std::string_view text) {
    // Symbols first: anything outside the alphabet, or a symbol after the
    // padding began (reported at the first '=', the character out of place).
    std::optional<std::size_t> first_pad;
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kDecode[byte] != kInvalid) {
            // In "TQ=x" the x reveals the misplaced '=', so the error names symbol 61 at offset 2.
            if (first_pad) return invalid_symbol('=', *first_pad);
            ++symbols;
        } else if (byte == '=') {
            if (!first_pad) first_pad = i;
        } else {
            return invalid_symbol(byte, i);
        }
    }
    // After the scan the rest can only be '=' at the end, so the first `symbols` characters are
    // all valid.
    const std::size_t padding = text.size() - symbols;
    const std::size_t tail = symbols % 4;
    // One symbol carries 6 bits: never a whole byte.
    if (tail == 1) return fail("Invalid input length");
    // Two symbols over need two '=', three need one, none needs none; "====" therefore fails,
    // while empty text gives empty bytes.
    const std::size_t needed_padding = tail == 0 ? 0 : 4 - tail;
    if (padding != needed_padding) return fail("Invalid padding");

    Bytes out;
    out.reserve(symbols / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        acc = (acc << 6) | kDecode[static_cast<unsigned char>(text[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Keeps only the bits not yet written. For "TQ", 19 and 16 make 1232; shifted by 4
            // that is 77, "M", and the four bits left are zero.
            acc &= (1u << bits) - 1;
        }
    }
    // Leftover bits of the last symbol must be zero, or two texts would
    // decode to the same bytes.
    if (acc != 0) return invalid_symbol(static_cast<unsigned char>(text[symbols - 1]), symbols - 1, true);
    return out;
}

}  // namespace tamo
