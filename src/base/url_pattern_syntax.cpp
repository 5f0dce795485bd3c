/*
 * Turns URL pattern text into parts that can be matched, and back into text.
 * parse_constructor_string() cuts a whole pattern into raw component strings,
 * parse_pattern_string() turns one such string into literal and wildcard parts, matches() tests a
 * value against those parts, and generate_pattern_string() writes them out again. Both parsers
 * start from tokenize(): the first leniently, because ':' or '(' may be ordinary URL text there,
 * the second strictly, so that malformed syntax is an error. Encoding literals and judging whether
 * a protocol is special are left to callbacks passed in by the caller.
 */
#include "base/url_pattern_syntax.hpp"

#include <initializer_list>
#include <utility>

namespace tamo::urlpattern {
namespace {

// For a broken sequence the value is 0xFFFD but the length is 1, so a scan advances one byte and
// looks at the next byte afresh.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Decodes the code point at `pos`; a broken sequence counts as one byte.
CodePoint code_point_at(std::string_view s, std::size_t pos) {
    // Reads s[pos] unchecked, so pos must be below s.size().
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead < 0x80) return {lead, 1};
    // A lone continuation byte (0x80 to 0xBF) gets length 0 and is treated as broken, as is a
    // sequence cut off by the end of the input.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + length > s.size()) return {0xFFFD, 1};
    // The shift leaves just the payload bits of the lead byte. For C3 A9 the length is 2, the mask
    // is 0x1F and the value starts as 3; the loop then gives 3 * 64 + 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(s[pos + i]);
        if ((byte & 0xC0) != 0x80) return {0xFFFD, 1};
        value = (value << 6) | (byte & 0x3Fu);
    }
    return {value, length};
}

// JavaScript IdentifierStart / IdentifierPart. Non-ASCII code points are all
// taken as name code points: a name is refused by this matcher whatever it
// holds, so the approximation changes at most which error is reported.
bool is_valid_name_code_point(char32_t c, bool first) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_') return true;
    // A digit cannot start a name, so the ':' in "h:80" is not read as a group name and stays
    // available as a port separator.
    return !first && c >= '0' && c <= '9';
}

// Cuts the input into tokens in one pass. index_ marks the start of the token being built and
// next_index_ the byte after the last code point read; helpers may move next_index_ ahead freely,
// but index_ moves just when a token is added. run() hands its token list away, so an object
// serves for one call.
class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            seek_and_get_next_code_point(index_);
            if (code_point_ == '*') {
                add_token_with_default_position_and_length(TokenType::Asterisk);
                continue;
            }
            if (code_point_ == '+' || code_point_ == '?') {
                add_token_with_default_position_and_length(TokenType::OtherModifier);
                continue;
            }
            if (code_point_ == '\\') {
                // In lenient mode error() adds the backslash as an InvalidChar token and moves
                // index_ to the end, so the loop finishes normally.
                if (next_index_ == input_.size()) {
                    if (auto s = error(next_index_, index_, "a '\\' with nothing to escape"); !s) {
                        return std::unexpected(s.error());
                    }
                    continue;
                }
                const std::size_t escaped_index = next_index_;
                get_next_code_point();
                // The value starts after the backslash while the token's index still points at it:
                // "\*" gives the value "*", yet cutting the input at this token keeps the escape.
                add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
                continue;
            }
            if (code_point_ == '{') {
                add_token_with_default_position_and_length(TokenType::Open);
                continue;
            }
            if (code_point_ == '}') {
                add_token_with_default_position_and_length(TokenType::Close);
                continue;
            }
            if (code_point_ == ':') {
                if (auto s = name(); !s) return std::unexpected(s.error());
                continue;
            }
            if (code_point_ == '(') {
                if (auto s = regexp(); !s) return std::unexpected(s.error());
                continue;
            }
            add_token_with_default_position_and_length(TokenType::Char);
        }
        // The End token has an empty value and an index equal to the input size. Both parsers rely
        // on it for looking ahead without a bounds check and for cutting out the last component.
        add_token_with_default_length(TokenType::End, index_, index_);
        return std::move(tokens_);
    }

private:
    // Reads the longest run of name code points after ':'. The token's value leaves out the colon,
    // but its index points at it.
    Status name() {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < input_.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
            name_position = next_index_;
        }
        // Passing name_start makes the lenient token cover the ':' alone, although next_index_ has
        // already moved past the character that broke the name. In ":/" the '/' is therefore read
        // again as its own token.
        if (name_position <= name_start) return error(name_start, index_, "a ':' without a group name");
        add_token_with_default_length(TokenType::Name, name_position, name_start);
        return {};
    }

    // Reads a "(...)" group by counting nested parentheses. A malformed group fails in strict
    // mode; in lenient mode just the '(' becomes an InvalidChar token and scanning resumes right
    // after it, because each error passes regexp_start as the next position.
    Status regexp() {
        static constexpr const char* kBad = "a malformed '(' group";
        std::size_t depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        while (regexp_position < input_.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (code_point_ >= 0x80) return error(regexp_start, index_, kBad);
            if (regexp_position == regexp_start && code_point_ == '?')
                return error(regexp_start, index_, kBad);
            if (code_point_ == '\\') {
                if (next_index_ == input_.size()) return error(regexp_start, index_, kBad);
                // The escaped character is consumed here so that "\)" or "\(" does not change the
                // depth.
                get_next_code_point();
                if (code_point_ >= 0x80) return error(regexp_start, index_, kBad);
                regexp_position = next_index_;
                continue;
            }
            if (code_point_ == ')') {
                if (--depth == 0) {
                    regexp_position = next_index_;
                    break;
                }
            } else if (code_point_ == '(') {
                ++depth;
                if (next_index_ == input_.size()) return error(regexp_start, index_, kBad);
                // A nested '(' is accepted only when '?' follows, as in "(?:". The peek moves
                // next_index_ forward, so it is put back and the loop reads the '?' as ordinary
                // content.
                const std::size_t temporary_position = next_index_;
                get_next_code_point();
                if (code_point_ != '?') return error(regexp_start, index_, kBad);
                next_index_ = temporary_position;
            }
            regexp_position = next_index_;
        }
        if (depth != 0) return error(regexp_start, index_, kBad);
        // The position is now one past the closing ')', hence the extra 1. For "(ab)" at offset 0
        // the start is 1 and the end 4, giving length 2 and the value "ab"; "()" gives 0 and is an
        // error.
        const std::size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0) return error(regexp_start, index_, kBad);
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return {};
    }

    // Needs next_index_ below the input size; callers that read ahead check this first.
    void get_next_code_point() {
        const CodePoint cp = code_point_at(input_, next_index_);
        code_point_ = cp.value;
        next_index_ += cp.length;
    }

    void seek_and_get_next_code_point(std::size_t index) {
        next_index_ = index;
        get_next_code_point();
    }

    // Records index_ as the token's start before moving it on. next_position must lie beyond
    // index_ for anything but the End token, or run() would loop forever.
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        tokens_.push_back(Token{type, index_, std::string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }

    void add_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, next_index_, index_);
    }

    // Decides what malformed syntax means. Strict mode returns an error with the byte offset;
    // lenient mode stores the text as an InvalidChar token and returns success, so callers simply
    // carry on.
    Status error(std::size_t next_position, std::size_t value_position, const char* what) {
        if (policy_ == TokenizePolicy::Strict) {
            return fail(std::string(what) + " at offset " + std::to_string(value_position));
        }
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return {};
    }

    std::string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
};

// Puts a backslash before each character that the tokenizer treats specially, so a literal "a*" is
// written as "a\*" and reads back as text.
std::string escape_pattern_string(std::string_view input) {
    std::string out;
    for (const char c : input) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Puts back the ':' or parentheses that the token value leaves out, so that an error message shows
// the syntax as the user typed it.
std::string shown_token(const Token& t) {
    switch (t.type) {
        case TokenType::Name:
            return ":" + t.value;
        case TokenType::Regexp:
            return "(" + t.value + ")";
        default:
            return t.value;
    }
}

class ConstructorStringParser {
public:
    using SpecialCheck = std::function<Result<bool>(std::string_view)>;

    ConstructorStringParser(std::string_view input, std::vector<Token> tokens, const SpecialCheck& special)
        : input_(input), tokens_(std::move(tokens)), protocol_matches_special_(special) {}

    Result<ConstructorStringResult> run() {
        while (token_index_ < tokens_.size()) {
            // The default step is one token. change_state() and rewind() set it to 0 because they
            // have already placed token_index_ on the next token to examine.
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::End) {
                if (state_ == State::Init) {
                    // No protocol: a relative pattern, starting at whatever
                    // component its first character says.
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                // The authority has no field of its own, so its tokens must be read again as a
                // hostname before the end can be handled.
                if (state_ == State::Authority) {
                    // No '@' found: the authority is all host and port.
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(State::Done, 0);
                break;
            }
            // No component boundary can lie inside a "{...}" group.
            if (is_group_open()) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                // A closing brace lowers the depth and then goes on to step(), where it matches no
                // delimiter; other tokens inside the group skip step() altogether.
                if (is_group_close()) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            if (auto s = step(); !s) return std::unexpected(s.error());
            token_index_ += token_increment_;
        }
        // A host without a port means the default port, not any port.
        if (result_.hostname && !result_.port) result_.port = "";
        return std::move(result_);
    }

private:
    enum class State : std::uint8_t {
        Init,
        Protocol,
        Authority,
        Username,
        Password,
        Hostname,
        Port,
        Pathname,
        Search,
        Hash,
        Done
    };

    Status step() {
        switch (state_) {
            case State::Init:
                // Nothing is stored yet: the rewind lets the Protocol state reach the same ':'
                // again with the component start still at the first token.
                if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                if (is_protocol_suffix()) {
                    // The protocol text must be taken before change_state() moves the component
                    // start. The answer is kept, as it also decides the default pathname later.
                    auto special = protocol_matches_special_(make_component_string());
                    if (!special) return std::unexpected(special.error());
                    protocol_is_special_ = *special;
                    State next = State::Pathname;
                    std::size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next = State::Authority;
                        // Skips ':' and both slashes. A special protocol enters the authority even
                        // without slashes, skipping just the ':'.
                        skip = 3;
                    } else if (protocol_is_special_) {
                        next = State::Authority;
                    }
                    change_state(next, skip);
                }
                break;
            // Looks ahead for '@', which tells user information from a host. A path, query or hash
            // delimiter met first proves that there is none.
            case State::Authority:
                if (is_identity_terminator()) {
                    rewind_and_set_state(State::Username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                if (is_password_prefix()) {
                    change_state(State::Password, 1);
                } else if (is_identity_terminator()) {
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                if (is_identity_terminator()) change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                // Colons inside brackets belong to an IPv6 address. In "[::1]:80" the depth is 1
                // until ']', so just the last ':' starts the port.
                if (is_non_special_pattern_char(token_index_, "[")) {
                    ++ipv6_bracket_depth_;
                } else if (is_non_special_pattern_char(token_index_, "]")) {
                    --ipv6_bracket_depth_;
                } else if (is_port_prefix() && ipv6_bracket_depth_ == 0) {
                    change_state(State::Port, 1);
                } else if (is_pathname_start()) {
                    // A skip of 0 keeps the '/' as part of the pathname, whereas the delimiters
                    // '?', '#', '@' and ':' are skipped and not stored.
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Port:
                if (is_pathname_start()) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Pathname:
                if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Search:
                if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done:
                break;
        }
        return {};
    }

    // Returns null for Init, Authority and Done, which have no component to store.
    std::optional<std::string>* field(State s) {
        switch (s) {
            case State::Protocol:
                return &result_.protocol;
            case State::Username:
                return &result_.username;
            case State::Password:
                return &result_.password;
            case State::Hostname:
                return &result_.hostname;
            case State::Port:
                return &result_.port;
            case State::Pathname:
                return &result_.pathname;
            case State::Search:
                return &result_.search;
            case State::Hash:
                return &result_.hash;
            default:
                return nullptr;
        }
    }

    static bool among(State s, std::initializer_list<State> states) {
        for (const State x : states) {
            if (s == x) return true;
        }
        return false;
    }

    // Components left out before a later one was given get their empty
    // value; those left out after the last one given stay unset (wildcards).
    void change_state(State new_state, std::size_t skip) {
        // Must run before the state and indexes change, since it stores the text from
        // component_start_ up to the current token under the old state.
        if (auto* f = field(state_)) *f = make_component_string();
        // Leaving Init fills in nothing, so a relative pattern keeps its earlier components unset;
        // moving to Done leaves the later ones unset.
        if (state_ != State::Init && new_state != State::Done) {
            using enum State;
            if (among(state_, {Protocol, Authority, Username, Password}) &&
                among(new_state, {Port, Pathname, Search, Hash}) && !result_.hostname) {
                result_.hostname = "";
            }
            if (among(state_, {Protocol, Authority, Username, Password, Hostname, Port}) &&
                among(new_state, {Search, Hash}) && !result_.pathname) {
                // With a special protocol, a host followed directly by '?' gets the pathname "/",
                // otherwise "".
                result_.pathname = protocol_is_special_ ? "/" : "";
            }
            if (among(state_, {Protocol, Authority, Username, Password, Hostname, Port, Pathname}) &&
                new_state == Hash && !result_.search) {
                result_.search = "";
            }
        }
        state_ = new_state;
        token_index_ += skip;
        // Set after the skip, so the delimiter is not part of the next component.
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    // Unlike change_state(), stores no component: the tokens passed so far are only about to be
    // read again under another state.
    void rewind_and_set_state(State s) {
        rewind();
        state_ = s;
    }

    // Lets lookahead run past the end, as next_is_authority_slashes() may; the End token's empty
    // value matches no delimiter.
    const Token& safe_token(std::size_t index) const {
        if (index < tokens_.size()) return tokens_[index];
        return tokens_.back();  // the End token
    }

    // Tells whether a token is the given character as plain text. An escaped delimiter counts too,
    // so "\:" can end a protocol, while a ':' that began a Name token cannot.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
        const Token& t = safe_token(index);
        if (t.value != value) return false;
        return t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
               t.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(token_index_ + 1, "/") &&
               is_non_special_pattern_char(token_index_ + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
    bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
    bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

    // A '?' right after a group or wildcard is its modifier, not the query.
    bool is_search_prefix() const {
        if (is_non_special_pattern_char(token_index_, "?")) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
               previous != TokenType::Asterisk;
    }

    // Slices the original input instead of joining token values, so that escapes, braces and
    // parentheses survive and the result is still a pattern string.
    std::string make_component_string() const {
        const Token& token = tokens_[token_index_];
        const std::size_t start = safe_token(component_start_).index;
        return std::string(input_.substr(start, token.index - start));
    }

    // The input view and the callback reference are not owned, so both must outlive the parser.
    std::string_view input_;
    std::vector<Token> tokens_;
    const SpecialCheck& protocol_matches_special_;
    ConstructorStringResult result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    int ipv6_bracket_depth_ = 0;  // a stray closing bracket takes it below zero
    bool protocol_is_special_ = false;
    State state_ = State::Init;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

Result<PartList> parse_pattern_string(std::string_view input, char prefix_code_point, const Encoder& encode,
                                      std::string_view component) {
    const std::string where =
        std::string(" in the ") + std::string(component) + " \"" + std::string(input) + "\"";
    auto tokens = tokenize(input, TokenizePolicy::Strict);
    if (!tokens) return fail("invalid URL pattern syntax" + where + ": " + tokens.error().message);
    const auto unsupported = [&](const Token& t) {
        return fail("unsupported URL pattern syntax '" + shown_token(t) + "'" + where +
                    " (only literal text and \"*\" are supported)");
    };

    PartList parts;
    std::string pending;
    // Encodes a whole literal run at once, including escaped characters, and does nothing when
    // there is no text, so no empty run reaches the encoder.
    const auto flush = [&]() -> Status {
        if (pending.empty()) return {};
        auto encoded = encode(pending);
        if (!encoded) return std::unexpected(encoded.error());
        pending.clear();
        parts.push_back(Part{false, std::move(*encoded), {}});
        return {};
    };
    // A wildcard followed by '*', '?' or '+' would be a repeated or optional
    // group.
    const auto add_wildcard = [&](std::string prefix, std::size_t next) -> Status {
        const Token& after = (*tokens)[next];
        if (after.type == TokenType::OtherModifier || after.type == TokenType::Asterisk) {
            return unsupported(after);
        }
        // The text before the wildcard must become a part first, or the parts would be out of
        // order.
        if (auto s = flush(); !s) return s;
        if (!prefix.empty()) {
            auto encoded = encode(prefix);
            if (!encoded) return std::unexpected(encoded.error());
            prefix = std::move(*encoded);
        }
        parts.push_back(Part{true, {}, std::move(prefix)});
        return {};
    };

    const std::vector<Token>& list = *tokens;
    std::size_t i = 0;
    while (true) {
        const Token& t = list[i];
        switch (t.type) {
            case TokenType::End:
                if (auto s = flush(); !s) return std::unexpected(s.error());
                return parts;
            case TokenType::Char: {
                const Token& next = list[i + 1];  // an End token always follows
                if (next.type != TokenType::Asterisk) {
                    pending += t.value;
                    ++i;
                    break;
                }
                std::string prefix;
                if (prefix_code_point != '\0' && t.value == std::string_view(&prefix_code_point, 1)) {
                    prefix = t.value;
                } else {
                    pending += t.value;
                }
                if (auto s = add_wildcard(std::move(prefix), i + 2); !s) return std::unexpected(s.error());
                // The character and the asterisk were handled together.
                i += 2;
                break;
            }
            // Never looked at as a prefix or as syntax, so "\*" adds a literal '*'.
            case TokenType::EscapedChar:
                pending += t.value;
                ++i;
                break;
            case TokenType::Asterisk:
                if (auto s = add_wildcard({}, i + 1); !s) return std::unexpected(s.error());
                ++i;
                break;
            default:
                return unsupported(t);
        }
    }
}

std::string generate_pattern_string(const PartList& parts, char prefix_code_point) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        if (!part.wildcard) {
            out += escape_pattern_string(part.value);
            continue;
        }
        // "/" then "*" written apart must not read back as the prefixed "/*".
        const bool needs_grouping = part.prefix.empty() && previous != nullptr && !previous->wildcard &&
                                    prefix_code_point != '\0' && !previous->value.empty() &&
                                    previous->value.back() == prefix_code_point;
        if (needs_grouping) out += '{';
        out += escape_pattern_string(part.prefix);
        if (previous == nullptr || !previous->wildcard || needs_grouping || !part.prefix.empty()) {
            out += '*';
        } else {
            // A second wildcard straight after another cannot be written as '*', because "**"
            // reads as a wildcard with a modifier.
            out += "(.*)";
        }
        if (needs_grouping) out += '}';
    }
    return out;
}

bool matches(const PartList& parts, std::string_view value) {
    // Literal runs between wildcards: L0 * L1 * ... * Ln.
    std::vector<std::string> literals(1);
    for (const Part& part : parts) {
        if (part.wildcard) {
            literals.back() += part.prefix;
            literals.emplace_back();
        } else {
            literals.back() += part.value;
        }
    }
    // Without a wildcard the whole value must be equal; an empty part list matches just the empty
    // value.
    if (literals.size() == 1) return value == literals.front();
    const std::string& first = literals.front();
    const std::string& last = literals.back();
    // Keeps the first and last runs from sharing characters: "ab*ba" must not match "aba", whose 3
    // characters are fewer than the 4 needed. It also keeps the length of middle from wrapping
    // below zero.
    if (value.size() < first.size() + last.size()) return false;
    if (!value.starts_with(first) || !value.ends_with(last)) return false;
    // Leftmost placement of each inner run leaves the most room for the rest.
    const std::string_view middle = value.substr(first.size(), value.size() - first.size() - last.size());
    std::size_t pos = 0;
    // The first and last runs are already fixed at the ends. For "a*b*c" and "axbyc" the middle is
    // "xby"; "b" is found at 1 and the search would go on from 2.
    for (std::size_t i = 1; i + 1 < literals.size(); ++i) {
        pos = middle.find(literals[i], pos);
        if (pos == std::string_view::npos) return false;
        pos += literals[i].size();
    }
    return true;
}

Result<ConstructorStringResult> parse_constructor_string(
    std::string_view input, const std::function<Result<bool>(std::string_view)>& protocol_matches_special) {
    // Strict mode would refuse the ':' before "//" as a group without a name, so an ordinary
    // absolute pattern could not be split.
    auto tokens = tokenize(input, TokenizePolicy::Lenient);
    if (!tokens) return std::unexpected(tokens.error());  // lenient tokenizing never fails
    return ConstructorStringParser(input, std::move(*tokens), protocol_matches_special).run();
}

}  // namespace tamo::urlpattern
