#pragma once
// Reading JSON that came from outside the process (a page, a server, another
// start): one way in, with a limit on nesting and on length.
//
// Building a value is safe at any depth, but copying, comparing and dumping
// one recurse once per level, so a value nested tens of thousands deep would
// overflow the stack long after it was accepted. Nothing deeper than the
// limit is ever built: the reader refuses it while parsing, before the inner
// levels exist.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace tamo {

struct JsonLimits {
    // Levels of arrays and objects, the outermost one counting as 1.
    std::size_t max_depth = 64;
    std::size_t max_bytes = std::size_t{64} << 20;
};

enum class JsonFault : std::uint8_t { Syntax, TooDeep, TooLong };

struct JsonReadError {
    JsonFault fault;
    std::string message;  // "JSON nested deeper than 64 levels", the parser's text, ...
};

// Sees every parse event of the values that are built, as nlohmann's parse
// callback does; returning false drops that value.
using JsonObserver = nlohmann::json::parser_callback_t;

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text, const JsonLimits& limits = {},
                                                       const JsonObserver& observer = nullptr);

}  // namespace tamo
