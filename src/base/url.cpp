// The basic URL parser (one pass of a state machine over the input bytes)
// and the URL serialiser with the URL API's accessors.
//
// The input is UTF-8. Every decision the parser takes is on an ASCII byte;
// the bytes of other code points are only copied or percent-encoded, so
// working on bytes gives the same result as working on code points.
#include "base/url.hpp"

#include <array>
#include <cstddef>

#include "base/percent_encode.hpp"
#include "base/url_host.hpp"

namespace tamo {
namespace {

// Lies outside 0 to 255, so the end of input cannot be mistaken for a byte; this is why characters
// travel as int here.
constexpr int kEof = -1;

// Steps of the machine. A full parse starts at SchemeStart, goes through the authority, file or
// relative states that the scheme and the base call for, and on to the path, query and fragment;
// Url::set_path starts at PathStart.
enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

struct SpecialScheme {
    std::string_view name;
    // Empty for "file", which is special but has no default port.
    std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& s : kSpecialSchemes) {
        if (s.name == scheme) return &s;
    }
    return nullptr;
}

bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
char ascii_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Only `a` is lowered, so `lower` must already be in lower case.
bool equals_ignore_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
    }
    return true;
}

// Accepts "C|" as well as "C:"; the path state rewrites the first to the second.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// The pair must be a whole segment: "C:" and "C|/x" count, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Segments arrive here already percent-encoded, but the Path set leaves '%' alone, so a dot typed
// as "%2e" or "%2E" is still in that form and has to be matched too.
bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignore_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
           equals_ignore_case(s, "%2e%2e");
}

// Drops leading and trailing C0 controls and spaces (a fresh parse only) and
// every tab and newline.
std::string preprocess(std::string_view input, bool trim) {
    if (trim) {
        while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
        while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    }
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// Writes straight into the caller's Url while it reads, so a failed run leaves it half filled;
// Url::parse then returns the error and drops it. The base may be null; when given, it must
// outlive the parser, as must the Url.
class Parser {
public:
    Parser(std::string input, const Url* base, Url& url, std::optional<State> state_override)
        : input_(std::move(input)),
          base_(base),
          url_(url),
          override_(state_override),
          state_(state_override.value_or(State::SchemeStart)) {}

    Status run() {
        // Each round handles one byte, or the end of input, in the current state. A state that
        // wants its byte seen again by the next state steps pointer_ back, which cancels the
        // loop's step.
        for (;; ++pointer_) {
            auto step = run_state();
            if (!step) return step;
            if (done_) return {};
            if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
        }
    }

private:
    int c() const {
        if (pointer_ < 0 || pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
        return static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]);
    }

    // The input after the current code point.
    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(pointer_ + 1);
        return next >= input_.size() ? std::string_view{} : std::string_view(input_).substr(next);
    }

    // The input from the current code point on.
    std::string_view from_pointer() const {
        const auto here = static_cast<std::size_t>(pointer_ < 0 ? 0 : pointer_);
        return here >= input_.size() ? std::string_view{} : std::string_view(input_).substr(here);
    }

    bool special() const { return find_special(url_.scheme) != nullptr; }

    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 &&
            is_normalized_windows_drive_letter(url_.path[0])) {
            return;
        }
        if (!url_.path.empty()) url_.path.pop_back();
    }

    void set_host(url_detail::ParsedHost host) {
        url_.host = std::move(host.serialized);
        url_.host_kind = host.kind;
    }

    void set_empty_host() {
        url_.host = std::string();
        url_.host_kind = HostKind::Empty;
    }

    void copy_host_from_base() {
        url_.host = base_->host;
        url_.host_kind = base_->host_kind;
    }

    Status run_state();
    Status scheme_start();
    Status scheme();
    Status no_scheme();
    void relative();
    void relative_slash();
    Status authority();
    Status host();
    Status port();
    void file();
    void file_slash();
    Status file_host();
    void path_start();
    void path();
    void opaque_path();
    void query();

    std::string input_;
    const Url* base_;
    Url& url_;
    // Set only when a single part is being replaced; '?' and '#' then do not end a path.
    std::optional<State> override_;
    State state_;
    // Signed, because states can step back to -1 before the loop moves on to 0.
    std::ptrdiff_t pointer_ = 0;
    // Text of the piece being read. A state empties it before handing over, except where the next
    // state is meant to carry on with it.
    std::string buffer_;
    bool at_sign_seen_ = false;
    // True between '[' and ']', where a ':' belongs to an IPv6 address and does not start the
    // port.
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    bool done_ = false;
};

Status Parser::run_state() {
    switch (state_) {
        case State::SchemeStart:
            return scheme_start();
        case State::Scheme:
            return scheme();
        case State::NoScheme:
            return no_scheme();
        case State::SpecialRelativeOrAuthority:
            if (c() == '/' && remaining().starts_with('/')) {
                state_ = State::SpecialAuthorityIgnoreSlashes;
                ++pointer_;
            } else {
                state_ = State::Relative;
                --pointer_;
            }
            return {};
        case State::PathOrAuthority:
            // The first slash has been passed, so a slash here makes "//" and an authority
            // follows; otherwise that first slash was the start of a path.
            if (c() == '/') {
                state_ = State::Authority;
            } else {
                state_ = State::Path;
                --pointer_;
            }
            return {};
        case State::Relative:
            relative();
            return {};
        case State::RelativeSlash:
            relative_slash();
            return {};
        case State::SpecialAuthoritySlashes:
            state_ = State::SpecialAuthorityIgnoreSlashes;
            if (c() == '/' && remaining().starts_with('/')) {
                ++pointer_;
            } else {
                --pointer_;
            }
            return {};
        case State::SpecialAuthorityIgnoreSlashes:
            if (c() != '/' && c() != '\\') {
                state_ = State::Authority;
                --pointer_;
            }
            return {};
        case State::Authority:
            return authority();
        case State::Host:
            return host();
        case State::Port:
            return port();
        case State::File:
            file();
            return {};
        case State::FileSlash:
            file_slash();
            return {};
        case State::FileHost:
            return file_host();
        case State::PathStart:
            path_start();
            return {};
        case State::Path:
            path();
            return {};
        case State::OpaquePath:
            opaque_path();
            return {};
        case State::Query:
            query();
            return {};
        case State::Fragment:
            if (c() != kEof) {
                const char byte = static_cast<char>(c());
                // Entering this state requires fragment to be set; each transition into it stores
                // an empty string first.
                percent_encode_append(*url_.fragment, std::string_view(&byte, 1), EncodeSet::Fragment);
            }
            return {};
    }
    return {};
}

Status Parser::scheme_start() {
    if (is_ascii_alpha(c())) {
        buffer_ += ascii_lower(c());
        state_ = State::Scheme;
    } else if (!override_) {
        state_ = State::NoScheme;
        --pointer_;
    } else {
        return fail("invalid scheme");
    }
    return {};
}

Status Parser::scheme() {
    const int ch = c();
    if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
        buffer_ += ascii_lower(ch);
        return {};
    }
    if (ch == ':') {
        url_.scheme = std::move(buffer_);
        buffer_.clear();
        // "file" is tested first because it is special too and would otherwise take one of the
        // branches below.
        if (url_.scheme == "file") {
            state_ = State::File;
        } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
        } else if (special()) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        } else {
            url_.has_opaque_path = true;
            url_.opaque_path.clear();
            state_ = State::OpaquePath;
        }
        return {};
    }
    // No colon followed, so what looked like a scheme was the start of a relative URL, as in
    // "img/a.png"; the collected letters are thrown away.
    if (!override_) {
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;  // start over from the first code point
        return {};
    }
    return fail("invalid scheme");
}

Status Parser::no_scheme() {
    if (base_ == nullptr) return fail("relative URL without a base");
    if (base_->has_opaque_path) {
        // Such a base has no segments to resolve against, so only a fragment can be replaced; the
        // base's path and query are kept.
        if (c() != '#') return fail("relative URL against a base with an opaque path");
        url_.scheme = base_->scheme;
        url_.has_opaque_path = true;
        url_.opaque_path = base_->opaque_path;
        url_.query = base_->query;
        url_.fragment = std::string();
        state_ = State::Fragment;
        return {};
    }
    state_ = base_->scheme != "file" ? State::Relative : State::File;
    --pointer_;
    return {};
}

void Parser::relative() {
    // Must come first, since special() looks at url_.scheme.
    url_.scheme = base_->scheme;
    const int ch = c();
    if (ch == '/' || (special() && ch == '\\')) {
        state_ = State::RelativeSlash;
        return;
    }
    url_.username = base_->username;
    url_.password = base_->password;
    copy_host_from_base();
    url_.port = base_->port;
    url_.path = base_->path;
    url_.query = base_->query;
    if (ch == '?') {
        url_.query = std::string();
        state_ = State::Query;
    } else if (ch == '#') {
        url_.fragment = std::string();
        state_ = State::Fragment;
    } else if (ch != kEof) {
        url_.query.reset();
        shorten_path();
        state_ = State::Path;
        --pointer_;
    }
}

void Parser::relative_slash() {
    const int ch = c();
    if (special() && (ch == '/' || ch == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (ch == '/') {
        state_ = State::Authority;
    } else {
        url_.username = base_->username;
        url_.password = base_->password;
        copy_host_from_base();
        url_.port = base_->port;
        state_ = State::Path;
        --pointer_;
    }
}

// Text before an '@' is user info and text without one is the host, so bytes are buffered until an
// '@' or the end of the authority settles it.
Status Parser::authority() {
    const int ch = c();
    if (ch == '@') {
        // A second '@' proves that the first belonged to the user info: "a@b@h" gives the user
        // name "a%40b" and the host "h".
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char byte : buffer_) {
            // Only the first ':' splits name from password; later ones are encoded, so "u:p:q" has
            // the password "p%3Aq".
            if (byte == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            std::string& target = password_token_seen_ ? url_.password : url_.username;
            percent_encode_append(target, std::string_view(&byte, 1), EncodeSet::Userinfo);
        }
        buffer_.clear();
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
    } else {
        buffer_ += static_cast<char>(ch);
    }
    return {};
}

Status Parser::host() {
    const int ch = c();
    if (ch == ':' && !inside_brackets_) {
        if (buffer_.empty()) return fail("empty host");
        auto parsed = url_detail::parse_host(buffer_, !special());
        if (!parsed) return std::unexpected(parsed.error());
        set_host(std::move(*parsed));
        buffer_.clear();
        state_ = State::Port;
    } else if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        // The delimiter is left for the path start state, which decides by it.
        --pointer_;
        if (special() && buffer_.empty()) return fail("empty host");
        auto parsed = url_detail::parse_host(buffer_, !special());
        if (!parsed) return std::unexpected(parsed.error());
        set_host(std::move(*parsed));
        buffer_.clear();
        state_ = State::PathStart;
    } else {
        if (ch == '[') inside_brackets_ = true;
        if (ch == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(ch);
    }
    return {};
}

Status Parser::port() {
    const int ch = c();
    if (is_ascii_digit(ch)) {
        buffer_ += static_cast<char>(ch);
        return {};
    }
    if (ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\')) {
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(d - '0');
                // Checking after each digit keeps value at 655359 or less, so a long run of digits
                // cannot wrap it.
                if (value > 65535) return fail("invalid port number");
            }
            const auto port = static_cast<std::uint16_t>(value);
            const SpecialScheme* s = find_special(url_.scheme);
            if (s != nullptr && s->port == port) {
                url_.port.reset();
            } else {
                url_.port = port;
            }
            buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return {};
    }
    return fail("invalid port number");
}

void Parser::file() {
    url_.scheme = "file";
    set_empty_host();
    const int ch = c();
    if (ch == '/' || ch == '\\') {
        state_ = State::FileSlash;
    } else if (base_ != nullptr && base_->scheme == "file") {
        copy_host_from_base();
        url_.path = base_->path;
        url_.query = base_->query;
        if (ch == '?') {
            url_.query = std::string();
            state_ = State::Query;
        } else if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
        } else if (ch != kEof) {
            url_.query.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
                shorten_path();
            } else {
                url_.path.clear();
            }
            state_ = State::Path;
            --pointer_;
        }
    } else {
        state_ = State::Path;
        --pointer_;
    }
}

void Parser::file_slash() {
    const int ch = c();
    if (ch == '/' || ch == '\\') {
        state_ = State::FileHost;
        return;
    }
    if (base_ != nullptr && base_->scheme == "file") {
        copy_host_from_base();
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
            is_normalized_windows_drive_letter(base_->path[0])) {
            url_.path.push_back(base_->path[0]);
        }
    }
    state_ = State::Path;
    --pointer_;
}

Status Parser::file_host() {
    const int ch = c();
    if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
        --pointer_;
        if (!override_ && is_windows_drive_letter(buffer_)) {
            // "file://C:/x" is a path with a drive letter, not a host; the
            // buffer is consumed by the path state.
            state_ = State::Path;
        } else if (buffer_.empty()) {
            set_empty_host();
            state_ = State::PathStart;
        } else {
            auto parsed = url_detail::parse_host(buffer_, !special());
            if (!parsed) return std::unexpected(parsed.error());
            if (parsed->serialized == "localhost") {
                set_empty_host();
            } else {
                set_host(std::move(*parsed));
            }
            buffer_.clear();
            state_ = State::PathStart;
        }
    } else {
        buffer_ += static_cast<char>(ch);
    }
    return {};
}

void Parser::path_start() {
    const int ch = c();
    if (special()) {
        state_ = State::Path;
        if (ch != '/' && ch != '\\') --pointer_;
    } else if (!override_ && ch == '?') {
        url_.query = std::string();
        state_ = State::Query;
    } else if (!override_ && ch == '#') {
        url_.fragment = std::string();
        state_ = State::Fragment;
    } else if (ch != kEof) {
        state_ = State::Path;
        if (ch != '/') --pointer_;
    } else if (override_ && !url_.host) {
        url_.path.emplace_back();
    }
}

void Parser::path() {
    const int ch = c();
    const bool slash = ch == '/' || (special() && ch == '\\');
    // A segment ends here. "." adds nothing before a slash, and at the end of the path "." and
    // ".." leave an empty segment, which keeps the trailing slash: "/a/b/.." becomes "/a/".
    if (ch == kEof || slash || (!override_ && (ch == '?' || ch == '#'))) {
        if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot_segment(buffer_) && !slash) {
            url_.path.emplace_back();
        } else if (!is_single_dot_segment(buffer_)) {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
                buffer_[1] = ':';
            }
            url_.path.push_back(std::move(buffer_));
        }
        // The buffer may have been moved from, so it is cleared to give the next segment a known
        // start.
        buffer_.clear();
        if (ch == '?') {
            url_.query = std::string();
            state_ = State::Query;
        }
        if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
        }
        return;
    }
    const char byte = static_cast<char>(ch);
    percent_encode_append(buffer_, std::string_view(&byte, 1), EncodeSet::Path);
}

void Parser::opaque_path() {
    const int ch = c();
    if (ch == '?') {
        url_.query = std::string();
        state_ = State::Query;
    } else if (ch == '#') {
        url_.fragment = std::string();
        state_ = State::Fragment;
    } else if (ch == ' ') {
        // A space just before the query or fragment is encoded so that the
        // path does not lose it when they are removed later.
        const std::string_view rest = remaining();
        url_.opaque_path += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
    } else if (ch != kEof) {
        const char byte = static_cast<char>(ch);
        percent_encode_append(url_.opaque_path, std::string_view(&byte, 1), EncodeSet::C0Control);
    }
}

void Parser::query() {
    const int ch = c();
    if ((!override_ && ch == '#') || ch == kEof) {
        // The raw query is collected first and encoded in one go; special schemes also encode the
        // apostrophe.
        const EncodeSet set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
        percent_encode_append(*url_.query, buffer_, set);
        buffer_.clear();
        if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::Fragment;
        }
    } else {
        buffer_ += static_cast<char>(ch);
    }
}

// Each segment brings its own slash, so the segments "a" and "" give "/a/", and an empty list
// gives an empty string.
std::string path_serialized(const Url& url) {
    if (url.has_opaque_path) return url.opaque_path;
    std::string out;
    for (const std::string& segment : url.path) {
        out += '/';
        out += segment;
    }
    return out;
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
    Url url;
    Parser parser(preprocess(input, true), base, url, std::nullopt);
    if (auto status = parser.run(); !status) return std::unexpected(status.error());
    return url;
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
    auto base_url = parse(base);
    if (!base_url) return fail("invalid base URL: " + base_url.error().message);
    return parse(input, &*base_url);
}

bool Url::is_special() const {
    return find_special(scheme) != nullptr;
}

std::optional<std::uint16_t> Url::default_port() const {
    const SpecialScheme* s = find_special(scheme);
    return s != nullptr ? s->port : std::nullopt;
}

std::optional<std::uint16_t> Url::effective_port() const {
    // An https URL without a port yields 443 here, since parsing does not store a default port.
    return port ? port : default_port();
}

std::string Url::href(bool exclude_fragment) const {
    std::string out = scheme;
    out += ':';
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) {
                out += ':';
                out += password;
            }
            out += '@';
        }
        out += *host;
        if (port) {
            out += ':';
            out += std::to_string(*port);
        }
    }
    // Without a host, a path that starts with an empty segment would print as "//x" and read back
    // as a host. The "/." in front prevents that, and a later parse drops it as a dot segment.
    if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
    out += path_serialized(*this);
    if (query) {
        out += '?';
        out += *query;
    }
    if (!exclude_fragment && fragment) {
        out += '#';
        out += *fragment;
    }
    return out;
}

std::string Url::protocol() const {
    return scheme + ":";
}

std::string Url::host_api() const {
    if (!host) return "";
    if (!port) return *host;
    return *host + ":" + std::to_string(*port);
}

std::string Url::hostname() const {
    return host.value_or("");
}

std::string Url::port_api() const {
    return port ? std::to_string(*port) : "";
}

std::string Url::pathname() const {
    return path_serialized(*this);
}

std::string Url::search() const {
    // An empty query gives "" here, though href() still writes its '?'.
    return query && !query->empty() ? "?" + *query : "";
}

std::string Url::hash() const {
    return fragment && !fragment->empty() ? "#" + *fragment : "";
}

std::string Url::origin() const {
    if (scheme == "blob") {
        // The origin of the URL the blob was made for, if it has a tuple one.
        auto inner = Url::parse(path_serialized(*this));
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
        std::string out = scheme + "://" + host.value_or("");
        if (port) out += ":" + std::to_string(*port);
        return out;
    }
    return "null";
}

void Url::set_path(std::string_view pathname) {
    if (has_opaque_path) return;
    path.clear();
    // Starting at PathStart with an override keeps the scheme and host and turns '?' and '#' into
    // path text: "a?b" is stored as "a%3Fb". Spaces at either end are not trimmed but become
    // "%20".
    Parser parser(preprocess(pathname, false), nullptr, *this, State::PathStart);
    // The path states never fail.
    (void)parser.run();
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of empty strings writes '=', so out is empty only before the first pair.
        if (!out.empty()) out += '&';
        percent_encode_append(out, name, EncodeSet::FormUrlencoded, true);
        out += '=';
        percent_encode_append(out, value, EncodeSet::FormUrlencoded, true);
    }
    return out;
}

}  // namespace tamo
