/*
 * Percent-encodes and decodes byte strings. The rule for each encode set is evaluated at compile
 * time into one table per set, so at run time the encoder settles an ASCII byte with one array
 * read, and bytes from 0x80 up are answered before the tables are touched. Decoding needs no set:
 * it undoes any complete escape it meets.
 */
#include "base/percent_encode.hpp"

#include <array>

namespace tamo {
namespace {

constexpr bool in_set_ascii(unsigned char c, EncodeSet set) {
    // C0 controls and U+007F; the caller handles bytes >= 0x80.
    if (c < 0x20 || c == 0x7F) return true;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        default:
            break;
    }
    // The query set and the chain built on it.
    if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
    // Each early return cuts the chain, so a byte tested above it also belongs to the sets further
    // down; moving a test across a return changes several sets at once.
    if (set == EncodeSet::Query) return false;
    // The apostrophe is a side branch: Path, Userinfo and Component do not hold it, and only
    // FormUrlencoded tests it again.
    if (set == EncodeSet::SpecialQuery) return c == '\'';
    if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
    if (set == EncodeSet::Path) return false;
    if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' || c == ']' ||
        c == '|')
        return true;
    if (set == EncodeSet::Userinfo) return false;
    if (c == '$' || c == '%' || c == '&' || c == '+' || c == ',') return true;
    if (set == EncodeSet::Component) return false;
    return c == '!' || c == '\'' || c == '(' || c == ')' || c == '~';
}

// One 128-bit table per set, built at compile time.
using AsciiTable = std::array<bool, 128>;

constexpr AsciiTable make_table(EncodeSet set) {
    AsciiTable t{};
    for (unsigned c = 0; c < 128; ++c) t[c] = in_set_ascii(static_cast<unsigned char>(c), set);
    return t;
}

// Rows must stand in the order of the enumerators, because the lookup uses a set's numeric value
// as the row index.
constexpr std::array<AsciiTable, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c >= 0x80) return true;
    return kTables[static_cast<std::size_t>(set)][c];
}

// Only Component and FormUrlencoded hold '%'; with the other sets an existing escape passes
// through, so "%41" stays as it is under Path but becomes "%2541" under Component.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus) {
    for (char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        if (space_as_plus && c == ' ') {
            out += '+';
        } else if (in_encode_set(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set, space_as_plus);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size()) {
            const int hi = hex_value(input[i + 1]);
            const int lo = hex_value(input[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Together with the loop's own step this jumps over the whole escape, so a decoded
                // byte is not decoded again: "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        out += input[i];
    }
    return out;
}

}  // namespace tamo
