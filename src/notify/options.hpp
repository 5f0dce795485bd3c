#pragma once
// The options object of a notification request. Every field the page API
// knows is read and type-checked; only title, body and sound change what a
// desktop toast shows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tamo::notify {

struct NotificationOptions {
    std::optional<std::int32_t> id;
    std::optional<std::string> channel_id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<nlohmann::json> schedule;
    std::optional<std::string> large_body;
    std::optional<std::string> summary;
    std::optional<std::string> action_type_id;
    std::optional<std::string> group;
    bool group_summary = false;
    std::optional<std::string> sound;
    std::vector<std::string> inbox_lines;
    std::optional<std::string> icon;
    std::optional<std::string> large_icon;
    std::optional<std::string> icon_color;
    std::vector<nlohmann::json> attachments;
    std::optional<nlohmann::json> extra;
    bool ongoing = false;
    bool auto_cancel = false;
    bool silent = false;
};

// Reads the command's `options` argument. A field of the wrong type fails
// with "invalid args `options` for command `notify`: ..." naming the field;
// null counts as absent; unknown fields are ignored.
Result<NotificationOptions> parse_options(const nlohmann::json& args);

}  // namespace tamo::notify
