// UTS #46 ToASCII on libidn2, with the URL Standard's flags.
//
// libidn2 implements IDNA2008 lookup with TR46 preprocessing, which is
// stricter than UTS #46 as browsers use it: it enforces hyphen rules and DNS
// lengths, and rejects symbols that IDNA2008 disallows but UTS #46 keeps
// (U+2665, U+2260, "_" in a label with other non-ASCII text). So each label
// goes through libidn2 twice, with those checks defused:
//
//   1. Mapping: transitional processing, which runs the UTS #46 mapping and
//      status checks but none of the IDNA2008 ones. The four deviation
//      characters (which transitional processing would map away) and hyphens
//      are swapped for stand-ins first and restored in the decoded result;
//      a label too long for DNS is mapped in pieces.
//   2. Validation: nontransitional lookup of the mapped label, for the
//      joiner (CONTEXTJ) and bidi rules. Characters that IDNA2008 alone
//      rejects are replaced by stand-ins of the same bidi behaviour.
//
// The Punycode of the result is computed here, so labels longer than DNS
// allows are fine (up to 254 code points after mapping, the most libidn2
// validates at once). Known gaps: characters whose status changed in Unicode
// versions newer than libidn2's tables; the bidi rule for left-to-right
// labels of a domain that also has a right-to-left label (libidn2 checks a
// label only if it holds right-to-left text) and rule 4 (no European and
// Arabic-Indic digits together), which libidn2 does not implement.
#include <idn2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/idna.hpp"
#include "base/utf8.hpp"

namespace tamo::idna {
namespace {

using Label = std::u32string;

// ---------------------------------------------------------------- UTF-8

Label decode_utf8(std::string_view s) {
    Label out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        char32_t cp = b0;
        if (b0 >= 0xF0) {
            len = 4;
            cp = b0 & 0x07u;
        } else if (b0 >= 0xE0) {
            len = 3;
            cp = b0 & 0x0Fu;
        } else if (b0 >= 0xC0) {
            len = 2;
            cp = b0 & 0x1Fu;
        }
        if (i + len > s.size()) {
            out += U'\uFFFD';
            break;
        }
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        out += cp;
        i += len;
    }
    return out;
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) append_utf8(out, cp);
    return out;
}

// ---------------------------------------------------------- Punycode (RFC 3492)

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / num_points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(std::uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
    return std::nullopt;
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string out;
    for (char32_t cp : input) {
        if (cp < 0x80) out += static_cast<char>(cp);
    }
    const auto basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) out += '-';
    std::uint64_t n = kInitialN, delta = 0;
    std::uint32_t bias = kInitialBias;
    const auto total = static_cast<std::uint32_t>(input.size());
    while (handled < total) {
        std::uint64_t m = UINT32_MAX;
        for (char32_t cp : input) {
            if (cp >= n && cp < m) m = cp;
        }
        delta += (m - n) * (handled + 1);
        if (delta > UINT32_MAX) return std::nullopt;
        n = m;
        for (char32_t cp : input) {
            if (cp < n && ++delta > UINT32_MAX) return std::nullopt;
            if (cp == n) {
                std::uint64_t q = delta;
                for (std::uint32_t k = kBase;; k += kBase) {
                    const std::uint32_t t = threshold(k, bias);
                    if (q < t) break;
                    out += encode_digit(static_cast<std::uint32_t>(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                out += encode_digit(static_cast<std::uint32_t>(q));
                bias = adapt(static_cast<std::uint32_t>(delta), handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

std::optional<Label> punycode_decode(std::string_view input) {
    Label out;
    const std::size_t delimiter = input.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos) {
        for (std::size_t j = 0; j < delimiter; ++j) out += static_cast<char32_t>(input[j]);
        in = delimiter + 1;
    }
    std::uint64_t n = kInitialN, i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < input.size()) {
        const std::uint64_t old_i = i;
        std::uint64_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= input.size()) return std::nullopt;
            const auto digit = decode_digit(input[in++]);
            if (!digit) return std::nullopt;
            i += *digit * w;
            if (i > UINT32_MAX) return std::nullopt;
            const std::uint32_t t = threshold(k, bias);
            if (*digit < t) break;
            w *= kBase - t;
            if (w > UINT32_MAX) return std::nullopt;
        }
        const auto length = static_cast<std::uint32_t>(out.size() + 1);
        bias = adapt(static_cast<std::uint32_t>(i - old_i), length, old_i == 0);
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

// ------------------------------------------------------------- libidn2

struct Idn2Free {
    void operator()(char* p) const { idn2_free(p); }
};

// idn2_lookup_u8 on `label`; the ASCII result goes to `out` if given.
int lookup(const Label& label, int flags, std::string* out = nullptr) {
    const std::string utf8 = encode_utf8(label);
    char* raw = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(utf8.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&raw), flags);
    const std::unique_ptr<char, Idn2Free> owned(raw);
    if (rc == IDN2_OK && out != nullptr) *out = raw;
    return rc;
}

bool is_ascii(const Label& s) {
    for (char32_t c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
char32_t ascii_lower(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

bool starts_with_xn(const Label& s) {
    return s.size() >= 4 && s.compare(0, 4, U"xn--") == 0;
}

std::size_t ascii_alnum_run_end(const Label& s, std::size_t i) {
    while (i < s.size() && is_ascii_alnum(s[i])) ++i;
    return i;
}

std::unexpected<Error> error(int rc) {
    return fail(idn2_strerror(rc));
}

// ---------------------------------------------------------------- mapping

// Stand-ins for step 1: CJK ideographs, which map to themselves, are valid,
// and never compose or decompose. A block the label itself does not use is
// picked.
struct MappingStandIns {
    char32_t base = 0;
    char32_t hyphen() const { return base; }
    char32_t sharp_s() const { return base + 1; }
    char32_t final_sigma() const { return base + 2; }
    char32_t zwnj() const { return base + 3; }
    char32_t zwj() const { return base + 4; }
    bool contains(char32_t c) const { return c >= base && c <= base + 4; }
};

std::optional<MappingStandIns> pick_stand_ins(const Label& label) {
    for (char32_t base : {U'\U0002A600', U'\U0002A610', U'\U0002A620'}) {
        const MappingStandIns s{base};
        bool used = false;
        for (char32_t c : label) used = used || s.contains(c);
        if (!used) return s;
    }
    return std::nullopt;
}

bool is_size_error(int rc) {
    return rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT;
}

// Whether NFC may join `c` to the character before it: combining marks
// (which libidn2 refuses at the start of a label), conjoining Hangul vowels
// and trailing consonants, and ignored characters, which could stand
// between a base and its mark.
bool attaches_to_previous(char32_t c) {
    if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return true;
    std::string mapped;
    const int rc = lookup(Label{c}, IDN2_TRANSITIONAL, &mapped);
    return rc == IDN2_LEADING_COMBINING || (rc == IDN2_OK && mapped.empty());
}

// Transitional lookup of `text`, decoded back to Unicode label by label.
// Mapping works code point by code point and only NFC joins neighbours, so
// text too long for libidn2's DNS limits is mapped in halves, split where
// nothing attaches across.
Result<std::vector<Label>> map_text(const Label& text) {
    std::string ascii;
    const int rc = lookup(text, IDN2_TRANSITIONAL, &ascii);
    if (rc != IDN2_OK) {
        if (!is_size_error(rc) || text.size() < 2) return error(rc);
        std::size_t mid = text.size() / 2;
        while (mid > 1 && attaches_to_previous(text[mid])) --mid;
        auto left = map_text(text.substr(0, mid));
        if (!left) return left;
        auto right = map_text(text.substr(mid));
        if (!right) return right;
        left->back() += right->front();
        left->insert(left->end(), right->begin() + 1, right->end());
        return left;
    }
    std::vector<Label> labels;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = ascii.find('.', start);
        const std::string_view part =
            std::string_view(ascii).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.starts_with("xn--")) {
            auto decoded = punycode_decode(part.substr(4));
            if (!decoded) return fail("mapping gave invalid Punycode");
            labels.push_back(std::move(*decoded));
        } else {
            labels.emplace_back(part.begin(), part.end());
        }
        if (dot == std::string::npos) return labels;
        start = dot + 1;
    }
}

// UTS #46 mapping and status checks of one label (no U+002E in it). Mapping
// may produce dots, so the result is a list of labels.
Result<std::vector<Label>> map_label(const Label& label) {
    const auto stand_ins = pick_stand_ins(label);
    if (!stand_ins) return fail("label uses every stand-in");
    const MappingStandIns& s = *stand_ins;

    Label text;
    for (const char32_t c : label) {
        switch (c) {
            case U'-':
            case U'\uFE63':  // small hyphen-minus
            case U'\uFF0D':  // fullwidth hyphen-minus
                text += s.hyphen();
                break;
            case U'\u00DF':  // sharp s
            case U'\u1E9E':  // capital sharp s, mapped to U+00DF
                text += s.sharp_s();
                break;
            case U'\u03C2':
                text += s.final_sigma();
                break;
            case U'\u200C':
                text += s.zwnj();
                break;
            case U'\u200D':
                text += s.zwj();
                break;
            default:
                text += c;
        }
    }

    auto labels = map_text(text);
    if (!labels) return labels;
    for (Label& mapped : *labels) {
        for (char32_t& c : mapped) {
            if (c == s.hyphen()) {
                c = U'-';
            } else if (c == s.sharp_s()) {
                c = U'\u00DF';
            } else if (c == s.final_sigma()) {
                c = U'\u03C2';
            } else if (c == s.zwnj()) {
                c = U'\u200C';
            } else if (c == s.zwj()) {
                c = U'\u200D';
            }
        }
    }
    return labels;
}

// ------------------------------------------------------------- validation

// Stand-ins for step 2, valid in IDNA2008, of the bidi classes that matter.
constexpr char32_t kNeutral = U'\u02B9';      // modifier letter prime: ON
constexpr char32_t kRtl = U'\u05D0';          // Hebrew alef: R
constexpr char32_t kArabicDigit = U'\u0660';  // Arabic-Indic zero: AN

// Stand-in for a character that UTS #46 keeps but IDNA2008 disallows. Such
// characters are symbols and punctuation, neutral for the bidi rule, except
// those of the right-to-left blocks.
char32_t stand_in_for_disallowed(char32_t c) {
    if (c == U'\u060C' || c == U'\u066A') return kNeutral;  // Arabic comma (CS), percent (ET)
    if (c == U'\u066B' || c == U'\u066C') return kArabicDigit;
    const bool rtl_block = (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                           (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
                           (c >= 0x1E800 && c <= 0x1EFFF);
    return rtl_block ? kRtl : kNeutral;
}

// CheckJoiners and CheckBidi for one mapped, non-ASCII label. `rtl` is set
// if the label holds right-to-left text.
Result<void> validate_label(const Label& label, bool& rtl) {
    // ASCII symbols (and the hyphen) are neutral for the bidi rule; a run of
    // ASCII letters and digits only matters by its ends and by which of the
    // two classes it holds.
    Label text;
    for (std::size_t i = 0; i < label.size();) {
        const char32_t c = label[i];
        if (is_ascii_alnum(c)) {
            const std::size_t end = ascii_alnum_run_end(label, i);
            text += c;
            if (end - i > 2) {
                bool letter = false, digit = false;
                for (std::size_t k = i + 1; k + 1 < end; ++k) {
                    (is_ascii_digit(label[k]) ? digit : letter) = true;
                }
                if (letter) text += U'a';
                if (digit) text += U'0';
            }
            if (end - i > 1) text += label[end - 1];
            i = end;
        } else if (c < 0x80) {
            if (text.empty() || text.back() != kNeutral) text += kNeutral;
            ++i;
        } else {
            text += c;
            ++i;
        }
    }

    // libidn2 runs its checks before it encodes, so an encoding too long for
    // DNS means they passed.
    const auto checked = [](int rc) { return rc == IDN2_PUNYCODE_BIG_OUTPUT ? IDN2_OK : rc; };
    int rc = checked(lookup(text, IDN2_NONTRANSITIONAL));
    if (rc == IDN2_DISALLOWED) {
        for (char32_t& c : text) {
            if (c >= 0x80 && lookup(Label{U'a', c}, IDN2_NONTRANSITIONAL) == IDN2_DISALLOWED) {
                c = stand_in_for_disallowed(c);
            }
        }
        rc = checked(lookup(text, IDN2_NONTRANSITIONAL));
    }
    if (rc != IDN2_OK) return error(rc);
    // libidn2 checks the bidi rule only for labels with right-to-left text;
    // behind a left-to-right letter such a label breaks it.
    rtl = lookup(U"a" + text, IDN2_NONTRANSITIONAL) == IDN2_BIDI;
    return {};
}

constexpr std::size_t kMaxALabel = 4096;

// An ASCII label starting with "xn--" (lower case) must decode to a label
// that mapping leaves unchanged and that passes validation.
Result<void> validate_a_label(const Label& label, bool& rtl) {
    // Decoding is quadratic; a label this long could never pass mapping.
    if (label.size() > kMaxALabel) return fail("A-label too long");
    auto decoded = punycode_decode(encode_utf8(label).substr(4));
    if (!decoded) return fail("invalid Punycode");
    if (decoded->empty() || is_ascii(*decoded) || starts_with_xn(*decoded)) return fail("invalid A-label");
    auto mapped = map_label(*decoded);
    if (!mapped) return std::unexpected(mapped.error());
    if (mapped->size() != 1 || mapped->front() != *decoded) return fail("A-label is not in mapped form");
    return validate_label(*decoded, rtl);
}

// RFC 5893 for an ASCII label of a domain with right-to-left text: it must
// start with a letter and end with a letter or digit.
bool ascii_label_passes_bidi(const Label& label) {
    if (label.empty()) return true;
    const char32_t first = label.front(), last = label.back();
    const auto letter = [](char32_t c) { return (c >= 'a' && c <= 'z'); };
    return letter(first) && (letter(last) || is_ascii_digit(last));
}

bool is_label_separator(char32_t c) {
    return c == U'.' || c == U'\u3002' || c == U'\uFF0E' || c == U'\uFF61';
}

}  // namespace

Result<std::string> to_ascii(std::string_view domain) {
    const Label input = decode_utf8(domain);
    if (input.find(U'\0') != Label::npos) return fail("NUL in domain");

    std::vector<Label> labels;      // processed, in Unicode
    std::vector<bool> plain_ascii;  // labels the bidi rule needs checking here
    bool bidi_domain = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i < input.size() && !is_label_separator(input[i])) continue;
        const Label label = input.substr(start, i - start);
        start = i + 1;
        std::vector<Label> mapped;
        if (is_ascii(label)) {
            Label lower;
            for (char32_t c : label) lower += ascii_lower(c);
            mapped.push_back(std::move(lower));
        } else {
            auto m = map_label(label);
            if (!m) return std::unexpected(m.error());
            mapped = std::move(*m);
        }
        for (Label& m : mapped) {
            bool rtl = false;
            if (is_ascii(m)) {
                if (starts_with_xn(m)) {
                    if (auto ok = validate_a_label(m, rtl); !ok) return std::unexpected(ok.error());
                }
                plain_ascii.push_back(!starts_with_xn(m));
            } else {
                if (starts_with_xn(m)) return fail("non-ASCII label starts with xn--");
                if (auto ok = validate_label(m, rtl); !ok) return std::unexpected(ok.error());
                plain_ascii.push_back(false);
            }
            bidi_domain = bidi_domain || rtl;
            labels.push_back(std::move(m));
        }
    }

    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) out += '.';
        const Label& label = labels[i];
        if (is_ascii(label)) {
            if (bidi_domain && plain_ascii[i] && !ascii_label_passes_bidi(label)) {
                return fail("label breaks the bidi rule");
            }
            out += encode_utf8(label);
        } else {
            auto encoded = punycode_encode(label);
            if (!encoded) return fail("Punycode overflow");
            out += "xn--" + *encoded;
        }
    }
    return out;
}

}  // namespace tamo::idna
