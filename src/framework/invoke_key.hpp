#pragma once
// The per-process invocation key: 16 bytes from the system's random source,
// written as 20 characters of Z85, embedded in the page scripts and checked
// on every invocation.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tamo::fw {

Result<std::string> generate_invoke_key();

// Compares without an early exit, so the time taken does not tell how much
// of a guess was right.
bool same_key(std::string_view expected, std::string_view received);

}  // namespace tamo::fw
