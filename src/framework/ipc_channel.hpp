#pragma once
// The fallback IPC transport: the page posts JSON text through its message
// channel, and the shell answers by evaluating a script that runs the
// matching callback in the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/invocation.hpp"

namespace tamo::fw {

// {"cmd", "callback", "error", "payload", "options", "<key field>"}: the
// command and key are strings, the identifiers unsigned 32-bit integers,
// payload any JSON value (an empty object when absent), options an object or
// null. With the raw-payload option set, payload is an array of byte values
// and becomes raw bytes. The labels and page address are left to the caller.
Result<Invocation> decode_channel_message(std::string_view text);

// `window[<bridge>].runCallback(id, value)`, where `json_text` is JSON.
std::string run_callback_script(std::uint32_t id, std::string_view json_text);

// The answer to a message-channel invocation: runs `callback` with the value
// or `error` with the error value. Raw bytes arrive as an ArrayBuffer.
std::string channel_answer_script(std::uint32_t callback, std::uint32_t error, const Answer& answer);

// A JSON text that is also safe inside a script: U+2028 and U+2029 escaped.
std::string script_safe_json(std::string_view json_text);

}  // namespace tamo::fw
