/*
 * Turns a message posted by the page into an Invocation, and an Answer into the script that
 * delivers it back. Decoding parses under a size limit, then checks the command, both callback
 * identifiers, the key, the options and last the payload; the first check that fails ends it with
 * an error. On the way back, channel_answer_script() picks one of the two identifiers and builds a
 * runCallback call, passing JSON text through script_safe_json() on the way. No state is kept
 * between calls.
 */
#include "framework/ipc_channel.hpp"

#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_read.hpp"
#include "framework/names.hpp"

namespace tamo::fw {
namespace {

Result<std::uint32_t> id_field(const nlohmann::json& message, const char* name) {
    auto it = message.find(name);
    if (it == message.end() || !it->is_number_integer())
        return fail(std::string("missing or invalid ") + name);
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
    }
    return fail(std::string("missing or invalid ") + name);
}

// Raw arguments in this form: an array of byte values.
Result<Bytes> byte_array(const nlohmann::json& value) {
    if (!value.is_array()) return fail("raw payload is not an array of bytes");
    Bytes out;
    out.reserve(value.size());
    for (const auto& v : value) {
        // The range is tested before the cast below narrows the value: 256 would otherwise become
        // 0.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255)
            return fail("raw payload is not an array of bytes");
        out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
    }
    return out;
}

std::string bridge_object() {
    // Dumping the name as JSON adds the quotes, which gives window["__TAMO_BRIDGE__"].
    return "window[" + nlohmann::json(names::kBridgeGlobal).dump() + "]";
}

}  // namespace

Result<Invocation> decode_channel_message(std::string_view text) {
    auto read = read_json(text, JsonLimits{.max_bytes = kMaxInvocationBytes});
    if (!read) return fail("the message is not usable JSON: " + read.error().message);
    nlohmann::json& message = *read;
    if (!message.is_object()) return fail("the message is not a JSON object");

    Invocation inv;
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
        return fail("missing or invalid cmd");
    }
    inv.command = cmd->get<std::string>();
    auto callback = id_field(message, "callback");
    if (!callback) return std::unexpected(callback.error());
    auto error = id_field(message, "error");
    if (!error) return std::unexpected(error.error());
    inv.callback = *callback;
    inv.error = *error;

    auto key = message.find(names::kChannelKeyField);
    if (key == message.end() || !key->is_string()) return fail("missing or invalid invocation key");
    inv.key = key->get<std::string>();

    auto options = message.find("options");
    if (options != message.end() && !options->is_null()) {
        if (!options->is_object()) return fail("invalid options");
        inv.options = std::move(*options);
    }
    // Moved, never copied: the message is the page's and is dropped here.
    auto payload = message.find("payload");
    nlohmann::json body = payload == message.end() ? nlohmann::json::object() : std::move(*payload);
    auto raw = inv.options.find(names::kRawPayloadOption);
    // Only the JSON boolean true selects raw bytes; 1 or "true" leaves the payload as JSON. With
    // the option set and no payload, body is the empty object from above, which byte_array()
    // refuses.
    if (raw != inv.options.end() && *raw == true) {
        auto bytes = byte_array(body);
        if (!bytes) return std::unexpected(bytes.error());
        inv.body = InvokeBody::from_bytes(std::move(*bytes));
    } else {
        inv.body = InvokeBody::from_json(std::move(body));
    }
    return inv;
}

std::string script_safe_json(std::string_view json_text) {
    std::string out;
    out.reserve(json_text.size());
    for (std::size_t i = 0; i < json_text.size(); ++i) {
        // U+2028 / U+2029 are E2 80 A8 / E2 80 A9; in JSON they can only stand
        // inside strings, where the escape means the same.
        if (i + 2 < json_text.size() && json_text[i] == '\xE2' && json_text[i + 1] == '\x80' &&
            (json_text[i + 2] == '\xA8' || json_text[i + 2] == '\xA9')) {
            out += json_text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Two bytes are skipped here and the third by the loop's own increment.
            i += 2;
            continue;
        }
        out += json_text[i];
    }
    return out;
}

std::string run_callback_script(std::uint32_t id, std::string_view json_text) {
    return bridge_object() + ".runCallback(" + std::to_string(id) + ", " + script_safe_json(json_text) + ")";
}

std::string channel_answer_script(std::uint32_t callback, std::uint32_t error, const Answer& answer) {
    // The page registered two callbacks, and exactly one of them is run for an answer.
    const std::uint32_t id = answer.ok ? callback : error;
    if (answer.type == Answer::Type::Json) return run_callback_script(id, answer.body);
    std::string bytes = "[";
    for (std::size_t i = 0; i < answer.body.size(); ++i) {
        if (i > 0) bytes += ',';
        // Plain char may be signed, so without the cast the byte FF could be written as -1. The
        // bytes 00 FF give [0,255].
        bytes += std::to_string(static_cast<unsigned char>(answer.body[i]));
    }
    bytes += ']';
    return bridge_object() + ".runCallback(" + std::to_string(id) + ", new Uint8Array(" + bytes + ").buffer)";
}

}  // namespace tamo::fw
