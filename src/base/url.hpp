#pragma once
// WHATWG URL Standard: the basic URL parser and the URL serialiser.
//
// A `Url` holds the standard's URL record; the accessor functions return the
// values of the standard's URL API (href, protocol, host, ...) so that tests
// and tools can compare against the web-platform conformance data directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo {

enum class HostKind : std::uint8_t { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Url {
    std::string scheme;  // lower case, without ':'
    std::string username;
    std::string password;
    // Serialised host (IPv6 in brackets); absent when the URL has no host.
    std::optional<std::string> host;
    HostKind host_kind = HostKind::Empty;
    std::optional<std::uint16_t> port;  // never the scheme's default port
    // Opaque paths (e.g. "mailto:x") are kept in `opaque_path`; otherwise the
    // path is a list of percent-encoded segments.
    bool has_opaque_path = false;
    std::string opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;     // without '?'
    std::optional<std::string> fragment;  // without '#'

    // Parses `input` against `base` (if given). The error text says why.
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);
    static Result<Url> parse(std::string_view input, std::string_view base);

    bool is_special() const;
    // The scheme's default port, if the scheme is special and has one.
    std::optional<std::uint16_t> default_port() const;
    // The explicit port, or the scheme's default port.
    std::optional<std::uint16_t> effective_port() const;

    // URL API values.
    std::string href(bool exclude_fragment = false) const;
    std::string protocol() const;  // "https:"
    std::string host_api() const;  // host[:port]
    std::string hostname() const;
    std::string port_api() const;
    std::string pathname() const;
    std::string search() const;  // "" or "?query"
    std::string hash() const;    // "" or "#fragment"
    std::string origin() const;  // ASCII serialisation of the origin, "null" if opaque

    // Setters the rest of the program needs (query pairs, path replacement).
    void set_path(std::string_view pathname);  // runs the path state on `pathname`

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }
};

// application/x-www-form-urlencoded serialisation of name/value pairs.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The standard's "domain to ASCII" (UTS #46 processing with the URL
// Standard's flags). Implemented per backend: libidn2 on gtk, the OS on win32.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace tamo
