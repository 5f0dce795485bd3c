/*
 * Takes an address from a command line, stores it as the current list and broadcasts it, and
 * decodes the payload of that event back into addresses. The mutex guards the list alone; the
 * schemes and the emitter are read without it.
 */
#include "deeplink/deep_link_state.hpp"

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"
#include "deeplink/command_line.hpp"

namespace tamo::deeplink {

bool DeepLinkState::handle_command_line(std::span<const std::string> args) {
    auto url = address_from_command_line(args, schemes_);
    if (!url) return false;
    // Built before the address is moved into the list below.
    const std::string payload = nlohmann::json::array({url->href()}).dump();
    {
        std::lock_guard lock(mutex_);
        current_ = std::vector<Url>{std::move(*url)};
    }
    // Outside the lock: listeners may read the list.
    if (emit_) emit_(kNewUrlEvent, payload);
    return true;
}

// Returns a copy taken under the lock, or nothing until an address has been accepted.
std::optional<std::vector<Url>> DeepLinkState::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::optional<std::vector<Url>> decode_new_url_payload(std::string_view payload) {
    // Any source may broadcast this event, so it is read as outside input.
    const auto json = read_json(payload);
    if (!json || !json->is_array()) return std::nullopt;
    // An empty array yields an empty list, which differs from the nothing returned for a bad
    // payload.
    std::vector<Url> urls;
    for (const auto& item : *json) {
        if (!item.is_string()) return std::nullopt;
        auto url = Url::parse(item.get<std::string>());
        if (!url) return std::nullopt;
        urls.push_back(std::move(*url));
    }
    return urls;
}

}  // namespace tamo::deeplink
