#pragma once
// One page invocation as the bridge sees it, whichever transport carried it,
// and the answer that goes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"

namespace tamo::fw {

// The largest invocation a page may send, on either transport: an IPC body,
// or a message-channel text. Larger ones are refused before they are read as
// JSON.
inline constexpr std::size_t kMaxInvocationBytes = std::size_t{64} << 20;

// Arguments: JSON (normally an object), or raw bytes when the page passed an
// ArrayBuffer, a typed array or an array.
struct InvokeBody {
    nlohmann::json json = nlohmann::json::object();
    bool is_raw = false;
    Bytes raw;

    static InvokeBody from_json(nlohmann::json value) { return InvokeBody{std::move(value), false, {}}; }
    static InvokeBody from_bytes(Bytes bytes) { return InvokeBody{nlohmann::json(), true, std::move(bytes)}; }
};

struct Invocation {
    std::string command;
    InvokeBody body;
    std::uint32_t callback = 0;  // page callback for success
    std::uint32_t error = 0;     // page callback for failure
    std::string key;             // the invocation key the page script attached
    nlohmann::json options = nlohmann::json::object();
    // Where it came from; the backend fills these from the invoking web view,
    // never from what the page says.
    std::string window_label;
    std::string webview_label;
    std::string page_url;
};

// What the page receives: a success value or an error value. Bodies are
// either JSON text or raw bytes (sent as application/octet-stream).
struct Answer {
    enum class Type : std::uint8_t { Json, Bytes };
    bool ok = true;
    Type type = Type::Json;
    std::string body;  // JSON text, or the raw bytes

    static Answer value(const nlohmann::json& v);
    // Already serialised JSON, e.g. an ordered_json whose key order matters.
    static Answer json_text(std::string text);
    static Answer bytes(const Bytes& data);
    // The page's promise rejects with this text.
    static Answer error(const std::string& text);

    friend bool operator==(const Answer&, const Answer&) = default;
};

// Compact JSON; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
std::string compact_json(const nlohmann::json& v);
std::string compact_json(const nlohmann::ordered_json& v);

}  // namespace tamo::fw
