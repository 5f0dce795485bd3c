// Creating and matching URL patterns. The component canonicalisers are the
// URL Pattern Standard's encoding callbacks, run through our URL parser.
//
// Where this is stricter than the standard, on purpose: a port pattern must
// be digits (the standard keeps the "80" of "80abc"); a hostname holding
// '/', '?', '#', '\', '@' or ':' is refused (the standard cuts it short);
// and the default-port rule compares the canonical protocol and port, so
// "HTTPS://h:0443" drops its port as "https://h:443" does.
#include "base/url_pattern.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/percent_encode.hpp"
#include "base/url_pattern_syntax.hpp"
#include "base/utf8.hpp"

namespace tamo {

using urlpattern::PartList;

struct UrlPattern::Compiled {
    PartList protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

struct SpecialScheme {
    std::string_view scheme;
    std::optional<std::uint16_t> default_port;
};
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::unexpected<Error> invalid(std::string_view component, std::string_view value, std::string_view why) {
    return fail("invalid URL pattern: the " + std::string(component) + " " + quoted(value) + " " +
                std::string(why));
}

// The URL parser drops ASCII tab and newline wherever they stand. C0 controls
// and space are in every percent-encode set used below, so encoding them here
// gives the same result and keeps the surrounding dummy URL from trimming
// them. `also` lists characters that would end the component in a full URL
// but are plain data in the standard's state-override parse.
std::string prepare(std::string_view value, std::string_view also) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (byte <= 0x20 || also.find(c) != std::string_view::npos) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = Url::parse(std::string(value) + "://dummy.invalid/");
    if (!url) return invalid("protocol", value, "is not a valid scheme");
    return url->scheme;
}

Result<std::string> canonicalize_userinfo(std::string_view value) {
    return percent_encode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    // These would end the host, or be read as userinfo or a port, in a full
    // address; the standard's host-only parse refuses or cuts them.
    if (value.find_first_of("/?#\\@:") != std::string_view::npos) {
        return invalid("hostname", value, "is not a valid host");
    }
    auto url = Url::parse("https://" + std::string(value) + "/");
    if (!url || !url->host) return invalid("hostname", value, "is not a valid host");
    return *url->host;
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    for (const char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') {
            return invalid("hostname", value, "is not a valid IPv6 address");
        }
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Stricter than the port setter, which would keep the digits of "80abc":
// a port pattern is a number or nothing.
Result<std::string> canonicalize_port(std::string_view value) {
    if (value.empty()) return std::string();
    std::uint32_t port = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return invalid("port", value, "is not a number from 0 to 65535");
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        if (port > 65535) return invalid("port", value, "is not a number from 0 to 65535");
    }
    return std::to_string(port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // A piece between wildcards need not start with '/': parse it behind a
    // "/-" of our own (the '-' keeps a leading "." from reading as a dot
    // segment) and take that off again.
    const bool leading_slash = value.front() == '/';
    std::string input = "https://dummy.invalid";
    input += leading_slash ? "" : "/-";
    input += prepare(value, "?#");
    input += '?';
    auto url = Url::parse(input);
    if (!url) return invalid("pathname", value, "is not a valid path");
    std::string path = url->pathname();
    if (!leading_slash) path.erase(0, std::min<std::size_t>(2, path.size()));
    return path;
}

// The path of a non-special URL ("mailto:x"): only C0 controls and non-ASCII
// are encoded; a '?' or '#' would start the query or fragment and ends it.
Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '?' || c == '#') break;
        if (c == ' ') {
            const auto rest = value.find_first_not_of("\t\n\r", i + 1);
            const bool before_end_of_path =
                rest != std::string_view::npos && (value[rest] == '?' || value[rest] == '#');
            out += before_end_of_path ? "%20" : " ";
            continue;
        }
        out += percent_encode(std::string_view(&value[i], 1), EncodeSet::C0Control);
    }
    return out;
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = Url::parse("https://dummy.invalid/?" + prepare(value, "#") + "#");
    if (!url) return invalid("search", value, "is not a valid query");
    return url->query.value_or("");
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = Url::parse("https://dummy.invalid/#" + prepare(value, ""));
    if (!url) return invalid("hash", value, "is not a valid fragment");
    return url->fragment.value_or("");
}

bool hostname_is_ipv6(std::string_view pattern) {
    if (pattern.size() < 2) return false;
    return pattern[0] == '[' || ((pattern[0] == '{' || pattern[0] == '\\') && pattern[1] == '[');
}

bool matches_special_scheme(const PartList& protocol) {
    for (const auto& special : kSpecialSchemes) {
        if (urlpattern::matches(protocol, special.scheme)) return true;
    }
    return false;
}

Result<PartList> compile(std::string_view pattern, char prefix_code_point, const urlpattern::Encoder& encode,
                         std::string_view component) {
    return urlpattern::parse_pattern_string(pattern, prefix_code_point, encode, component);
}

std::string strip_first(std::string value, char c) {
    if (!value.empty() && value.front() == c) value.erase(0, 1);
    return value;
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view constructor_string) {
    const std::string input = utf8_lossy(constructor_string);
    const std::function<Result<bool>(std::string_view)> protocol_is_special =
        [](std::string_view protocol) -> Result<bool> {
        auto parts = compile(protocol, '\0', canonicalize_protocol, "protocol");
        if (!parts) return std::unexpected(parts.error());
        return matches_special_scheme(*parts);
    };
    auto init = urlpattern::parse_constructor_string(input, protocol_is_special);
    if (!init) return std::unexpected(init.error());
    // Without a base address to resolve against, a relative pattern (no
    // protocol) has no meaning.
    if (!init->protocol) {
        return fail("invalid URL pattern " + quoted(input) +
                    ": it has no protocol (relative patterns are not supported)");
    }

    // Components the text left out match anything. (Username and password
    // are only ever given explicitly, so they are wildcards here unless the
    // pattern spells them out.)
    std::string protocol = *init->protocol;
    if (!protocol.empty() && protocol.back() == ':') protocol.pop_back();
    const std::string username = init->username.value_or("*");
    const std::string password = init->password.value_or("*");
    const std::string hostname = init->hostname.value_or("*");
    const std::string port = init->port.value_or("*");
    const std::string pathname = init->pathname.value_or("*");
    const std::string search = init->search ? strip_first(*init->search, '?') : "*";
    const std::string hash = init->hash ? strip_first(*init->hash, '#') : "*";

    auto c = std::make_shared<Compiled>();
    const auto step = [](Result<PartList> r, PartList& into) -> Status {
        if (!r) return std::unexpected(r.error());
        into = std::move(*r);
        return {};
    };
    if (auto s = step(compile(protocol, '\0', canonicalize_protocol, "protocol"), c->protocol); !s) {
        return std::unexpected(s.error());
    }
    if (auto s = step(compile(username, '\0', canonicalize_userinfo, "username"), c->username); !s) {
        return std::unexpected(s.error());
    }
    if (auto s = step(compile(password, '\0', canonicalize_userinfo, "password"), c->password); !s) {
        return std::unexpected(s.error());
    }
    const urlpattern::Encoder host_encoder =
        hostname_is_ipv6(hostname) ? urlpattern::Encoder(canonicalize_ipv6_hostname) : canonicalize_hostname;
    if (auto s = step(compile(hostname, '\0', host_encoder, "hostname"), c->hostname); !s) {
        return std::unexpected(s.error());
    }
    if (auto s = step(compile(port, '\0', canonicalize_port, "port"), c->port); !s) {
        return std::unexpected(s.error());
    }
    // A special scheme's default port is no port, as in a parsed address.
    // Compared after canonicalisation, so "HTTPS://h:0443" counts too.
    if (c->protocol.size() == 1 && !c->protocol[0].wildcard && c->port.size() == 1 && !c->port[0].wildcard) {
        for (const auto& special : kSpecialSchemes) {
            if (special.scheme == c->protocol[0].value && special.default_port &&
                std::to_string(*special.default_port) == c->port[0].value) {
                c->port.clear();
            }
        }
    }
    const bool special = matches_special_scheme(c->protocol);
    const char path_prefix = special ? '/' : '\0';
    const urlpattern::Encoder path_encoder =
        special ? urlpattern::Encoder(canonicalize_pathname) : canonicalize_opaque_pathname;
    if (auto s = step(compile(pathname, path_prefix, path_encoder, "pathname"), c->pathname); !s) {
        return std::unexpected(s.error());
    }
    if (auto s = step(compile(search, '\0', canonicalize_search, "search"), c->search); !s) {
        return std::unexpected(s.error());
    }
    if (auto s = step(compile(hash, '\0', canonicalize_hash, "hash"), c->hash); !s) {
        return std::unexpected(s.error());
    }

    UrlPattern pattern;
    pattern.parts_ = Components{
        urlpattern::generate_pattern_string(c->protocol, '\0'),
        urlpattern::generate_pattern_string(c->username, '\0'),
        urlpattern::generate_pattern_string(c->password, '\0'),
        urlpattern::generate_pattern_string(c->hostname, '\0'),
        urlpattern::generate_pattern_string(c->port, '\0'),
        urlpattern::generate_pattern_string(c->pathname, path_prefix),
        urlpattern::generate_pattern_string(c->search, '\0'),
        urlpattern::generate_pattern_string(c->hash, '\0'),
    };
    pattern.compiled_ = std::move(c);
    return pattern;
}

bool UrlPattern::matches(const Url& url) const {
    if (!compiled_) return false;
    const Compiled& c = *compiled_;
    // The URL API's values, without the ':', '?' and '#' of the getters.
    const auto m = [](const PartList& parts, std::string_view value) {
        return urlpattern::matches(parts, value);
    };
    return m(c.protocol, url.scheme) && m(c.username, url.username) && m(c.password, url.password) &&
           m(c.hostname, url.host.value_or("")) && m(c.port, url.port ? std::to_string(*url.port) : "") &&
           m(c.pathname, url.pathname()) && m(c.search, url.query.value_or("")) &&
           m(c.hash, url.fragment.value_or(""));
}

bool UrlPattern::matches(std::string_view url) const {
    auto parsed = Url::parse(url);
    return parsed && matches(*parsed);
}

}  // namespace tamo
