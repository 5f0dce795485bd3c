/*
 * Parses version strings, writes them back and orders them. Parsing is one left-to-right pass by a
 * small class that stops at the first fault and returns it as message text, so a SemVer only comes
 * out when the whole input was used. Ordering is layered: single identifiers, then lists of them,
 * then the three numbers with the pre-release list, and last the build list as a tie-break.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace tamo {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The offending character as a reader would recognise it: printable ASCII as
// is, a whole UTF-8 sequence as is, anything else as an escape.
std::string describe_char(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x20 && byte < 0x7F) return std::string(1, text[pos]);
    // These lead bytes announce a sequence of two to four bytes. It is quoted whole only if it
    // fits in the text and each following byte has the bit form 10xxxxxx; a cut-off 0xE2 at the
    // end of the text is shown as an escape instead.
    if (byte >= 0xC2 && byte <= 0xF4) {
        const std::size_t len = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        bool whole = pos + len <= text.size();
        for (std::size_t i = 1; whole && i < len; ++i) {
            whole = (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
        }
        if (whole) return std::string(text.substr(pos, len));
    }
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("\\x") + hex[byte >> 4] + hex[byte & 0x0F];
}

// The steps share pos_, the index of the next unread character. A step moves it only past what it
// accepted, so an error message can quote the character standing at pos_.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<SemVer> run() {
        if (text_.empty()) return fail("empty string, expected a semantic version");
        SemVer v;
        auto major = number("major version number");
        if (!major) return std::unexpected(major.error());
        v.major = *major;
        if (auto dot = expect_dot("major version number"); !dot) return std::unexpected(dot.error());
        auto minor = number("minor version number");
        if (!minor) return std::unexpected(minor.error());
        v.minor = *minor;
        if (auto dot = expect_dot("minor version number"); !dot) return std::unexpected(dot.error());
        auto patch = number("patch version number");
        if (!patch) return std::unexpected(patch.error());
        v.patch = *patch;

        // The '-' test comes before the '+' test since a pre-release precedes build metadata.
        // After '+', a '-' is an ordinary identifier character, so "1.0.0+a-b" has no pre-release.
        if (pos_ < text_.size() && text_[pos_] == '-') {
            ++pos_;
            auto pre = identifiers("pre-release identifier", true);
            if (!pre) return std::unexpected(pre.error());
            v.pre = std::move(*pre);
        }
        if (pos_ < text_.size() && text_[pos_] == '+') {
            ++pos_;
            auto build = identifiers("build metadata", false);
            if (!build) return std::unexpected(build.error());
            v.build = std::move(*build);
        }
        if (pos_ < text_.size()) {
            // Only the three numbers can be followed by something unparsed;
            // identifiers report their own bad characters.
            return fail("unexpected character '" + describe_char(text_, pos_) +
                        "' after patch version number");
        }
        return v;
    }

private:
    Result<std::uint64_t> number(const char* what) {
        if (pos_ >= text_.size()) {
            return fail(std::string("unexpected end of input while parsing ") + what);
        }
        if (!is_digit(text_[pos_])) {
            return fail("unexpected character '" + describe_char(text_, pos_) + "' while parsing " + what);
        }
        const std::size_t start = pos_;
        std::uint64_t value = 0;
        bool overflow = false;
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying whether value * 10 + digit still fits. At
            // 1844674407370955161 a next digit 5 passes and a 6 sets the flag. The loop reads on,
            // so that a leading zero is reported ahead of an overflow; the wrapped value is never
            // returned.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            value = value * 10 + digit;
            ++pos_;
        }
        // A lone "0" is a valid number; "01" is not.
        if (pos_ - start > 1 && text_[start] == '0') {
            return fail(std::string("invalid leading zero in ") + what);
        }
        if (overflow) {
            return fail(std::string("value of ") + what + " exceeds 18446744073709551615");
        }
        return value;
    }

    // The message names the number before the dot, so "1" alone ends with an error about the major
    // version number.
    Status expect_dot(const char* after) {
        if (pos_ >= text_.size()) {
            return fail(std::string("unexpected end of input while parsing ") + after);
        }
        if (text_[pos_] != '.') {
            return fail("unexpected character '" + describe_char(text_, pos_) + "' while parsing " + after);
        }
        ++pos_;
        return {};
    }

    // Dot-separated identifiers up to '+' (pre-release) or the end.
    Result<std::vector<std::string>> identifiers(const char* what, bool is_pre) {
        std::vector<std::string> out;
        while (true) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && is_identifier_char(text_[pos_])) ++pos_;
            const std::string_view id = text_.substr(start, pos_ - start);
            // Reached after a lone lead character, a doubled dot or a trailing dot. A '.', the
            // end, or a '+' closing a pre-release means an empty segment, as in "1.0.0-a..b";
            // another character, as in "1.0.0-$", is named in the error.
            if (id.empty()) {
                if (pos_ < text_.size() && text_[pos_] != '.' && !(is_pre && text_[pos_] == '+')) {
                    return fail("unexpected character '" + describe_char(text_, pos_) + "' while parsing " +
                                what);
                }
                return fail(std::string("empty identifier segment in ") + what);
            }
            // Build metadata may have leading zeros; pre-release numbers not.
            if (is_pre && id.size() > 1 && id[0] == '0' && std::all_of(id.begin(), id.end(), is_digit)) {
                return fail(std::string("invalid leading zero in ") + what);
            }
            out.emplace_back(id);
            if (pos_ >= text_.size()) return out;
            if (text_[pos_] == '.') {
                ++pos_;
                continue;
            }
            // Leaves '+' unread, because run() looks for it to start the build metadata.
            if (is_pre && text_[pos_] == '+') return out;
            return fail("unexpected character '" + describe_char(text_, pos_) + "' while parsing " + what);
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_numeric(const std::string& id) {
    return !id.empty() && std::all_of(id.begin(), id.end(), is_digit);
}

// Numeric identifiers compare as numbers of any size. Build metadata may
// carry leading zeros ("01" vs "1"); equal values then fall back to the text
// so that only identical identifiers compare equal.
std::strong_ordering compare_numeric(const std::string& a, const std::string& b) {
    const auto strip = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string_view("0") : std::string_view(s).substr(first);
    };
    const std::string_view na = strip(a);
    const std::string_view nb = strip(b);
    // Without leading zeros the longer number is the larger one, so "10" beats "9" by length and
    // text order decides only between equal lengths. Nothing is converted, so nothing can
    // overflow.
    if (auto c = na.size() <=> nb.size(); c != 0) return c;
    if (auto c = na <=> nb; c != 0) return c;
    return a <=> b;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool na = is_numeric(a);
    const bool nb = is_numeric(b);
    if (na && nb) return compare_numeric(a, b);
    // A numeric identifier ranks below one with a letter or hyphen, so "1.0.0-99" comes before
    // "1.0.0-a".
    if (na) return std::strong_ordering::less;
    if (nb) return std::strong_ordering::greater;
    return a <=> b;  // std::string compares as unsigned bytes: ASCII order
}

// Identifier by identifier; a list that is a prefix of the other is lower.
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    return a.size() <=> b.size();
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    return Parser(text).run();
}

std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    // The lead character goes before the first identifier and dots before the rest; an empty list
    // writes nothing, not even the lead.
    const auto append = [&out](char lead, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            out += i == 0 ? lead : '.';
            out += ids[i];
        }
    };
    append('-', pre);
    append('+', build);
    return out;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above all of its pre-releases.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // Here both lists are empty, which compares equal, or both hold identifiers.
    return compare_lists(a.pre, b.pre);
}

// Yields equal only when all five parts are the same, matching operator==, because even "01" and
// "1" are told apart in the build list.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (auto c = precedence(a, b); c != 0) return c;
    // Unlike pre-release, no build metadata ranks below any.
    return compare_lists(a.build, b.build);
}

}  // namespace tamo
