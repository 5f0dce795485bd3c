#include "platform/win32/win32_proxy.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include <windows.h>

#include "base/utf16.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

constexpr const char kInternetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size) return {};
    value.resize(length);
    return narrow(value);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), lower);
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const auto end = text.find_first_of(separators);
        const auto part = trim(text.substr(0, end));
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// Shell-style match with '*' for any run of characters, ASCII case ignored.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The host as compared with the exception lists: IPv6 without brackets.
std::string bare_host(const Url& url) {
    std::string host = lowered(url.hostname());
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

// NO_PROXY: "*" for every host; otherwise names that match themselves and
// their subdomains (a leading "." changes nothing).
bool no_proxy_matches(std::string_view list, const std::string& host) {
    for (auto entry : split(list, ",")) {
        if (entry == "*") return true;
        std::string name = lowered(entry);
        while (!name.empty() && name.front() == '.') name.erase(0, 1);
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        if (name.empty()) continue;
        if (host == name) return true;
        if (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

// ProxyOverride: wildcard patterns, and "<local>" for plain host names.
bool override_matches(std::string_view list, const std::string& host) {
    for (auto entry : split(list, ";")) {
        if (lowered(entry) == "<local>") {
            if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) return true;
            continue;
        }
        if (wildcard_match(entry, host)) return true;
    }
    return false;
}

// ProxyServer: one proxy for every scheme, or "scheme=proxy" entries.
std::string server_for(std::string_view server, std::string_view scheme) {
    const auto entries = split(server, "; ");
    const bool per_scheme =
        std::ranges::any_of(entries, [](auto e) { return e.find('=') != std::string_view::npos; });
    if (!per_scheme) return entries.empty() ? std::string() : std::string(entries.front());
    for (auto entry : entries) {
        const auto eq = entry.find('=');
        if (eq != std::string_view::npos && lowered(trim(entry.substr(0, eq))) == scheme) {
            return std::string(trim(entry.substr(eq + 1)));
        }
    }
    return {};
}

// "host:port", "http://user:pw@host:port/" -> "host:port": the plain form,
// which every WinHTTP reads (Wine's takes no scheme prefix).
Result<std::string> winhttp_proxy(std::string_view text) {
    std::string with_scheme(text);
    if (with_scheme.find("://") == std::string::npos) with_scheme = "http://" + with_scheme;
    auto url = Url::parse(with_scheme);
    if (!url || url->scheme != "http" || !url->host || url->host->empty()) {
        return fail("unsupported proxy: " + std::string(text));
    }
    std::string proxy = *url->host;
    proxy += ":" + std::to_string(url->effective_port().value_or(80));
    return proxy;
}

}  // namespace

ProxySettings read_proxy_settings(registry::Registry& reg) {
    ProxySettings s;
    s.http_proxy = environment(L"HTTP_PROXY");
    s.https_proxy = environment(L"HTTPS_PROXY");
    s.all_proxy = environment(L"ALL_PROXY");
    s.no_proxy = environment(L"NO_PROXY");
    auto key = reg.open(registry::Hive::CurrentUser, kInternetSettings, registry::Access::Read);
    if (!key) return s;
    if (auto v = (*key)->get("ProxyEnable");
        v && v->type == registry::ValueType::Dword && v->data.size() == 4) {
        s.enabled = (v->data[0] | v->data[1] | v->data[2] | v->data[3]) != 0;
    }
    auto text = [&](std::string_view name) -> std::string {
        auto v = (*key)->get(name);
        if (!v || (v->type != registry::ValueType::Sz && v->type != registry::ValueType::ExpandSz)) return {};
        return utf16le_to_utf8(v->data);
    };
    s.server = text("ProxyServer");
    s.overrides = text("ProxyOverride");
    return s;
}

Result<std::optional<std::string>> choose_proxy(const ProxySettings& s, const Url& url) {
    const std::string host = bare_host(url);
    std::string chosen;
    if (!s.http_proxy.empty() || !s.https_proxy.empty() || !s.all_proxy.empty()) {
        if (no_proxy_matches(s.no_proxy, host)) return std::nullopt;
        const std::string& own = url.scheme == "https" ? s.https_proxy : s.http_proxy;
        chosen = own.empty() ? s.all_proxy : own;
    } else if (s.enabled && !s.server.empty()) {
        if (override_matches(s.overrides, host)) return std::nullopt;
        chosen = server_for(s.server, url.scheme);
    }
    if (chosen.empty()) return std::nullopt;
    auto proxy = winhttp_proxy(chosen);
    if (!proxy) return std::unexpected(proxy.error());
    return std::optional<std::string>(*proxy);
}

}  // namespace tamo::platform::win32
