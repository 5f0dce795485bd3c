#include "deeplink/mapping.hpp"

#include <algorithm>
#include <string_view>

namespace tamo::deeplink {
namespace {

bool is_id_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The id is checked on the stored bytes, so a percent-escape, a dot or any
// byte of a non-ASCII character rejects it.
bool is_valid_id(std::string_view id) {
    return !id.empty() && id.size() <= kMaxIdLength && std::ranges::all_of(id, is_id_char);
}

bool is_service_address(const Url& url, const ServiceOrigin& service) {
    return url.scheme == "https" && url.host && *url.host == service.host &&
           url.effective_port() == service.port && url.username.empty() && url.password.empty();
}

}  // namespace

std::optional<Url> page_address(const Url& incoming, const ServiceOrigin& service) {
    if (is_service_address(incoming, service)) return incoming;
    if (incoming.scheme != "tamo") return std::nullopt;
    if (!incoming.host) return std::nullopt;
    // Only a path that starts with "/" has segments; "tamo:chat" style opaque
    // paths have none.
    if (incoming.has_opaque_path || incoming.path.empty()) return std::nullopt;
    // A trailing "/" after the id is a second, empty segment and rejects it.
    if (incoming.path.size() != 1) return std::nullopt;
    const std::string& id = incoming.path.front();
    if (!is_valid_id(id)) return std::nullopt;

    Url page = service.root();
    const std::string& host = *incoming.host;
    if (host == "stickers") {
        page.query = form_urlencode({{"sticker", id}});
    } else if (host == "chat") {
        page.query = form_urlencode({{"chat", id}});
    } else if (host == "channel") {
        page.set_path("/c/" + id);
    } else if (host == "join") {
        page.set_path("/join/" + id);
    } else {
        return std::nullopt;
    }
    return page;
}

}  // namespace tamo::deeplink
