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
    return std::any_of(grants.begin(), grants.end(),
                       [&](const Grant* g) { return covers_event(*g, request); });
}

std::optional<std::string> access_refusal(const AccessTable& table, const AccessRequest& request) {
    if (request.command == names::kChannelFetchCommand) return std::nullopt;
    if (is_granted(table, request)) return std::nullopt;
    // One text for every refusal, an event outside a grant's list included:
    // the page's code knows the bridge's refusal by this text alone, and the
    // refusal says nothing about which events a grant does cover.
    return not_allowed_text(request.command);
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string plugin_not_found_text(std::string_view service) {
    return "plugin " + std::string(service) + " not found";
}

}  // namespace tamo::fw
