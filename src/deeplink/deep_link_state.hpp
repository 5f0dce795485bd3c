#pragma once
// The deep-link service's state: the configured schemes and the current
// address list, which the command-line rule replaces as a whole and
// announces as the event "deep-link://new-url".
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.hpp"

namespace tamo::deeplink {

inline constexpr const char kNewUrlEvent[] = "deep-link://new-url";

class DeepLinkState {
public:
    // `emit` broadcasts an event with a JSON payload; listeners run before it returns.
    using Emit = std::function<void(std::string_view event, const std::string& payload)>;

    DeepLinkState(std::vector<std::string> schemes, Emit emit)
        : schemes_(std::move(schemes)), emit_(std::move(emit)) {}

    // Applies the command-line rule to `args` (program path first). An
    // accepted address replaces the current list and is broadcast as a
    // one-element JSON array. Returns whether an address was accepted.
    bool handle_command_line(std::span<const std::string> args);

    std::optional<std::vector<Url>> current() const;
    const std::vector<std::string>& schemes() const { return schemes_; }

private:
    std::vector<std::string> schemes_;
    Emit emit_;
    mutable std::mutex mutex_;  // held only while the list is replaced or copied
    std::optional<std::vector<Url>> current_;
};

// Decodes a "deep-link://new-url" payload: a JSON array of strings (white
// space around it only), each an absolute address. Anything else: nothing,
// and the whole event is dropped.
std::optional<std::vector<Url>> decode_new_url_payload(std::string_view payload);

}  // namespace tamo::deeplink
