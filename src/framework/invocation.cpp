/*
 * Turns results and errors into the answers a page receives, as JSON text or raw bytes.
 */
#include "framework/invocation.hpp"

namespace tamo::fw {

std::string compact_json(const nlohmann::json& v) {
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps keys in insertion order, where plain json sorts them.
std::string compact_json(const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Answer Answer::value(const nlohmann::json& v) {
    return Answer{true, Type::Json, compact_json(v)};
}

// The text is not parsed here, so the caller must pass valid JSON.
Answer Answer::json_text(std::string text) {
    return Answer{true, Type::Json, std::move(text)};
}

Answer Answer::bytes(const Bytes& data) {
    return Answer{true, Type::Bytes, std::string(data.begin(), data.end())};
}

Answer Answer::error(const std::string& text) {
    // Wrapped as a JSON string: not found becomes "not found", quotes included.
    return Answer{false, Type::Json, compact_json(nlohmann::json(text))};
}

}  // namespace tamo::fw
