/*
 * Parses the sole argument after the program path and lets it through only when its scheme is
 * listed.
 */
#include "deeplink/command_line.hpp"

#include <algorithm>

namespace tamo::deeplink {

std::optional<Url> address_from_command_line(std::span<const std::string> args,
                                             std::span<const std::string> schemes) {
    if (args.size() != 2) return std::nullopt;
    // The size check above guarantees that this element exists.
    auto url = Url::parse(args[1]);
    if (!url) return std::nullopt;
    if (std::ranges::find(schemes, url->scheme) == schemes.end()) return std::nullopt;
    return std::move(*url);
}

}  // namespace tamo::deeplink
