// Host parsing: domains (through domain to ASCII), IPv4 in its many legacy
// spellings, IPv6 with compression and embedded IPv4, and opaque hosts of
// non-special URLs.
#include "base/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/idna.hpp"
#include "base/percent_encode.hpp"
#include "base/utf8.hpp"

namespace tamo {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a non-digit. Decimal and octal parsing share this function by comparing the
// result with their radix, so 'f' yields 15 and is refused there.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '%' is missing from this set, so an opaque host may keep percent-escapes. The domain set below
// adds it.
bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Runs on domains that are already percent-decoded, so a '%' found here is literal: "%2541"
// decodes once to "%41" and is refused.
bool is_forbidden_domain_code_point(unsigned char c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Never returns an empty list: "" gives one empty part and "1.2." gives "1", "2", "". Callers rely
// on this when they call back() unchecked. The parts are views into `s` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser. Values saturate just above 2^32, which is enough
// to reject them later and keeps "999999999999999999999" from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    // A bare "0x" leaves no digits and parses as 0. The size test keeps a lone "0" decimal, while
    // "08" turns octal and fails on the 8.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t kCap = (std::uint64_t{1} << 32) + 1;
    std::uint64_t value = 0;
    for (char c : input) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        // The cap is sticky: one more digit multiplies it by at least 8, so the value lands above
        // it and is cut back again. The product stays far below 64 bits.
        if (value > kCap) value = kCap;
    }
    return value;
}

// Decides whether a host must be IPv4. Only the last label counts, after ignoring one trailing
// dot, so "foo.1" is sent to the IPv4 parser and fails there instead of passing as a domain.
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty()) {
        // Tested apart from the number parser because "09" is all digits yet invalid octal. Such a
        // host has to be rejected as bad IPv4, not accepted as a name.
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && is_ascii_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four numbers, where the last one fills all the bytes the others leave. An empty
// part, as in "1..2", fails in the number parser.
Result<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return fail("invalid IPv4 address");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("invalid IPv4 address");
    }
    // With n numbers the last may use 5 - n bytes. "127.1" has two, so the limit is 2^24 and the
    // result is (127 << 24) + 1, or 127.0.0.1. A single number gives 2^32, which is why this is
    // 64-bit.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("invalid IPv4 address");
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
    return out;
}

// Fills pieces from left to right and notes in `compress` the index just after a "::". The pieces
// behind that index are moved to the end once the input is used up. Expects the text without its
// brackets.
Result<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // -1 marks the end of input and cannot be mistaken for a byte, not even NUL.
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    const auto bad = [] { return fail("invalid IPv6 address"); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad();
        p += 2;
        // The "::" takes up one piece itself, so it stands for at least one zero. That slot is
        // already zero from the initialiser.
        compress = ++piece;
    }
    while (at(p) != -1) {
        // Guards the write to address[piece] below, and also stops a "::" after eight full pieces.
        if (piece == 8) return bad();
        // A piece consumes the ':' that follows it, so a colon seen here is the second of a "::".
        // Only one is allowed, since two would leave the zero counts ambiguous.
        if (at(p) == ':') {
            if (compress) return bad();
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Four digits at most keep the value within 16 bits. A fifth digit is left unread and
        // fails the separator check below.
        while (length < 4 && p < input.size() && hex_value(input[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // Embedded IPv4: the last 32 bits in dotted decimal.
            if (length == 0) return bad();
            // The digits were just read as hex, so go back and read them again as decimal. Two
            // pieces must still be free, hence the limit of 6.
            p -= length;
            if (piece > 6) return bad();
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> v4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return bad();
                    }
                }
                if (p >= input.size() || !is_ascii_digit(input[p])) return bad();
                while (p < input.size() && is_ascii_digit(input[p])) {
                    const auto number = static_cast<unsigned>(input[p] - '0');
                    if (!v4_piece) {
                        // A further digit after a leading 0 is refused, so "0" passes but "01"
                        // does not. Octal spellings are not accepted here, unlike in plain IPv4
                        // hosts.
                        v4_piece = number;
                    } else if (*v4_piece == 0) {
                        return bad();
                    } else {
                        *v4_piece = *v4_piece * 10 + number;
                    }
                    if (*v4_piece > 255) return bad();
                    ++p;
                }
                // Two numbers share a piece: 192 then 168 gives 0xC0 * 0x100 + 0xA8 = 0xC0A8. The
                // index moves on after the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return bad();
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single trailing colon is an error. "1::" gets past this because another ':' still
            // follows.
            if (at(p) == -1) return bad();
        } else if (at(p) != -1) {
            return bad();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces after the "::" to the end, last one first. For "1::2", `compress` is 2
        // and `piece` is 3, so one swap exchanges slots 2 and 7 and leaves 1,0,0,0,0,0,0,2.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad();
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // Compress the first longest run of two or more zero pieces.
    std::optional<std::size_t> compress;
    // Starting at 1 with a strict comparison leaves a lone zero piece uncompressed and lets the
    // earlier of two equal runs win.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
            // The piece before the run has already written its ':', so one more completes the
            // "::". At index 0 nothing precedes it and both are needed.
            out += i == 0 ? "::" : ":";
            // One less than the run, because the loop's own ++i steps over the last zero.
            i += best_length - 1;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (v >> shift) & 0xF;
            // Drops leading zeros but keeps the last nibble, so a zero piece still prints as "0".
            if (nibble != 0 || started || shift == 0) {
                out += kHex[nibble];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// The check runs on the raw input, before encoding. An empty host is accepted here, unlike in
// domain_to_ascii.
Result<std::string> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            return fail("invalid host character");
        }
    }
    return percent_encode(input, EncodeSet::C0Control);
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The standard's DNS length check (VerifyDnsLength), on the ASCII result.
bool dns_lengths_ok(std::string_view domain) {
    // One trailing dot is allowed and not counted in the 253. A lone "." becomes empty and fails.
    if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
    if (domain.empty() || domain.size() > 253) return false;
    for (std::string_view label : split_on_dots(domain)) {
        if (label.empty() || label.size() > 63) return false;
    }
    return true;
}

}  // namespace

// Strict mode sends even ASCII names through IDNA and then checks the lengths; otherwise only
// names with non-ASCII bytes go there.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    std::string result;
    if (!be_strict && is_ascii(domain)) {
        // An ASCII domain is only lowercased, even where one of its labels is
        // not valid Punycode: too many sites depend on such names.
        result.reserve(domain.size());
        for (char c : domain) result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else {
        auto ascii = idna::to_ascii(utf8_lossy(domain));
        if (!ascii) return fail("invalid international domain name");
        result = std::move(*ascii);
        if (be_strict && !dns_lengths_ok(result)) return fail("invalid international domain name");
    }
    if (result.empty()) return fail("invalid international domain name");
    // Checks the result rather than the input, so characters produced by decoding or IDNA mapping
    // are caught as well.
    for (char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return fail("invalid domain character");
        }
    }
    return result;
}

namespace url_detail {

Result<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
    // Must come before the opaque branch, whose forbidden set contains the brackets. IPv6
    // therefore works for both kinds of URL.
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        return ParsedHost{serialize_ipv6(*address), HostKind::Ipv6};
    }
    if (is_opaque) {
        auto host = parse_opaque_host(input);
        if (!host) return std::unexpected(host.error());
        const HostKind kind = host->empty() ? HostKind::Empty : HostKind::Opaque;
        return ParsedHost{std::move(*host), kind};
    }
    auto ascii = domain_to_ascii(percent_decode(input), false);
    if (!ascii) return std::unexpected(ascii.error());
    // Looks at the decoded, lowercased name, so "0X7F.1" arrives as "0x7f.1" and becomes
    // 127.0.0.1. From here a parse failure rejects the host, with no fallback to a domain.
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return std::unexpected(address.error());
        return ParsedHost{serialize_ipv4(*address), HostKind::Ipv4};
    }
    return ParsedHost{std::move(*ascii), HostKind::Domain};
}

}  // namespace url_detail
}  // namespace tamo
