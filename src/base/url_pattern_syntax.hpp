#pragma once
// Internal to UrlPattern: the URL Pattern Standard's tokenizer, constructor
// string parser and pattern string parser. The tokenizer and the constructor
// string parser are complete, so a constructor string splits into components
// exactly as the standard says; the pattern string parser then accepts only
// literal text and the full wildcard "*".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo::urlpattern {

enum class TokenType : std::uint8_t {
    Open,    // {
    Close,   // }
    Regexp,  // (...)
    Name,    // :name
    Char,
    EscapedChar,    // \c
    OtherModifier,  // ? or +
    Asterisk,       // *
    End,
    InvalidChar,
};

struct Token {
    TokenType type = TokenType::InvalidChar;
    std::size_t index = 0;  // byte offset of the token in the input
    std::string value;
};

enum class TokenizePolicy : std::uint8_t { Strict, Lenient };

// Input is UTF-8. Strict fails where the standard throws; lenient turns the
// offending code point into an InvalidChar token.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// One piece of a compiled component: literal text, or a full wildcard. A
// wildcard written right after the component's prefix code point ("/*" in a
// pathname) carries that code point as its prefix, as the standard records it.
struct Part {
    bool wildcard = false;
    std::string value;   // canonical literal text; empty for a wildcard
    std::string prefix;  // canonical prefix of a wildcard
};
using PartList = std::vector<Part>;

// An encoding callback: validates and canonicalises a piece of literal text.
using Encoder = std::function<Result<std::string>(std::string_view)>;

// `prefix_code_point` is '/' for the pathname and '\0' for other components;
// `component` names the component in error messages.
Result<PartList> parse_pattern_string(std::string_view input, char prefix_code_point, const Encoder& encode,
                                      std::string_view component);

// The standard's "generate a pattern string" for a part list of this subset.
std::string generate_pattern_string(const PartList& parts, char prefix_code_point);

// Whether `value` is matched as a whole (the standard's ^...$ expression).
bool matches(const PartList& parts, std::string_view value);

struct ConstructorStringResult {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// The standard's "parse a constructor string". `protocol_matches_special`
// compiles a protocol component string and says whether it matches any
// special scheme.
Result<ConstructorStringResult> parse_constructor_string(
    std::string_view input, const std::function<Result<bool>(std::string_view)>& protocol_matches_special);

}  // namespace tamo::urlpattern
