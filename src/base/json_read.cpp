#include "base/json_read.hpp"

#include <string>

namespace tamo {

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text, const JsonLimits& limits,
                                                       const JsonObserver& observer) {
    using nlohmann::json;
    if (text.size() > limits.max_bytes) {
        return std::unexpected(JsonReadError{
            JsonFault::TooLong, "JSON text longer than " + std::to_string(limits.max_bytes) + " bytes"});
    }
    bool too_deep = false;
    // The parser keeps its own stack and tells each event's depth (the
    // levels around it); a container refused at its start is never built,
    // and the parser walks through its inside without building anything.
    const json::parser_callback_t guard = [&](int depth, json::parse_event_t event, json& parsed) {
        if (too_deep) return false;
        const bool opens =
            event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= limits.max_depth) {
            too_deep = true;
            return false;
        }
        return !observer || observer(depth, event, parsed);
    };
    json value;
    try {
        value = json::parse(text, guard);
    } catch (const json::exception& e) {
        if (!too_deep) return std::unexpected(JsonReadError{JsonFault::Syntax, e.what()});
    }
    if (too_deep) {
        return std::unexpected(JsonReadError{
            JsonFault::TooDeep, "JSON nested deeper than " + std::to_string(limits.max_depth) + " levels"});
    }
    return value;
}

}  // namespace tamo
