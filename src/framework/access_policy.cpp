#include "framework/access_policy.hpp"

#include <algorithm>

#include "framework/glob.hpp"
#include "framework/names.hpp"

namespace tamo::fw {
namespace {

bool is_local_address(const Url& url) {
    if (url.scheme == names::kAssetScheme) return true;
    // The localhost form of the same protocol, used by web views that cannot
    // register a scheme of their own.
    const std::string local_host = std::string(names::kAssetScheme) + ".localhost";
    return (url.scheme == "http" || url.scheme == "https") && url.host && *url.host == local_host;
}

bool any_glob(const std::vector<std::string>& globs, std::string_view label) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& g) { return glob_match(g, label); });
}

}  // namespace

PageOrigin decide_origin(std::string_view page_url) {
    auto url = Url::parse(page_url);
    if (!url) return PageOrigin{OriginKind::Remote, std::nullopt};
    if (is_local_address(*url)) return PageOrigin{OriginKind::Local, std::move(*url)};
    return PageOrigin{OriginKind::Remote, std::move(*url)};
}

bool OriginRule::matches(const PageOrigin& origin) const {
    if (kind != origin.kind) return false;
    if (kind == OriginKind::Local) return true;
    return pattern && origin.url && pattern->matches(*origin.url);
}

namespace {

bool covers_event(const Grant& g, const AccessRequest& request) {
    return g.events.empty() || !request.event ||
           std::find(g.events.begin(), g.events.end(), *request.event) != g.events.end();
}

// The grants for this command, origin and labels, whatever their events.
std::vector<const Grant*> grants_for(const AccessTable& table, const AccessRequest& request) {
    const PageOrigin origin = decide_origin(request.page_url);
    std::vector<const Grant*> out;
    for (const Grant& g : table) {
        if (g.command == request.command && g.origin.matches(origin) &&
            (any_glob(g.windows, request.window_label) || any_glob(g.webviews, request.webview_label))) {
            out.push_back(&g);
        }
    }
    return out;
}

}  // namespace

bool is_granted(const AccessTable& table, const AccessRequest& request) {
    const auto grants = grants_for(table, request);
    return std::any_of(grants.begin(), grants.end(), [&](const Grant* g) { return covers_event(*g, request); });
}

std::optional<std::string> access_refusal(const AccessTable& table, const AccessRequest& request) {
    if (request.command == names::kChannelFetchCommand) return std::nullopt;
    const auto grants = grants_for(table, request);
    if (grants.empty()) return not_allowed_text(request.command);
    if (std::none_of(grants.begin(), grants.end(), [&](const Grant* g) { return covers_event(*g, request); })) {
        return event_not_allowed_text(*request.event);
    }
    return std::nullopt;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string event_not_allowed_text(std::string_view event) {
    return "Event " + std::string(event) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string plugin_not_found_text(std::string_view service) {
    return "plugin " + std::string(service) + " not found";
}

}  // namespace tamo::fw
