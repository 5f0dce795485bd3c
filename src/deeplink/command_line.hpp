#pragma once
// Which address, if any, a command line carries for the deep-link service.
#include <optional>
#include <span>
#include <string>

#include "base/url.hpp"

namespace tamo::deeplink {

// `args` starts with the program path. An address is taken only when exactly
// one argument follows it, that argument parses as an absolute address, and its
// (lower-cased) scheme is one of `schemes`. Anything else carries no address.
std::optional<Url> address_from_command_line(std::span<const std::string> args,
                                             std::span<const std::string> schemes);

}  // namespace tamo::deeplink
