#pragma once
// Which page may invoke which command: the access table (fixed when the
// program is built) and its decision for one invocation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"
#include "base/url_pattern.hpp"

namespace tamo::fw {

enum class OriginKind : std::uint8_t { Local, Remote };

// Local: a page served by the framework's own content protocol; remote:
// anything else, kept with its address. An address that does not parse is
// remote without an address, which no pattern matches.
struct PageOrigin {
    OriginKind kind = OriginKind::Remote;
    std::optional<Url> url;
};
PageOrigin decide_origin(std::string_view page_url);

struct OriginRule {
    OriginKind kind = OriginKind::Remote;
    std::optional<UrlPattern> pattern;  // remote only

    static OriginRule local() { return {OriginKind::Local, std::nullopt}; }
    static OriginRule remote(UrlPattern p) { return {OriginKind::Remote, std::move(p)}; }
    bool matches(const PageOrigin& origin) const;
};

struct Grant {
    std::string command;  // exact name
    OriginRule origin;
    std::vector<std::string> windows;   // label globs
    std::vector<std::string> webviews;  // label globs
    // For the event service's commands: when not empty, the only event names
    // the grant covers. Listening is how a page reads events, and most events
    // are the program's own business.
    std::vector<std::string> events = {};
};

using AccessTable = std::vector<Grant>;

struct AccessRequest {
    std::string_view command;
    std::string_view page_url;
    std::string_view window_label;
    std::string_view webview_label;
    // The event the invocation names, when it names one as a string. Without
    // one, no event scope applies: the event service refuses such arguments.
    std::optional<std::string_view> event = std::nullopt;
};

// True when a grant names the command exactly, its origin rule matches the
// page, the window label matches one of its window globs or the web-view
// label one of its web-view globs, and its event list (if any) holds the
// request's event.
bool is_granted(const AccessTable& table, const AccessRequest& request);

// The access step of the bridge: nothing when the invocation may pass (a
// matching grant, or the internal channel-data command, which is exempt),
// otherwise the refusal text the page receives, "Command {name} not allowed
// by ACL" (also when a grant covers the command but not the event named).
std::optional<std::string> access_refusal(const AccessTable& table, const AccessRequest& request);

// The bridge's refusal texts.
std::string not_allowed_text(std::string_view command);
std::string command_not_found_text(std::string_view command);
std::string plugin_not_found_text(std::string_view service);

}  // namespace tamo::fw
