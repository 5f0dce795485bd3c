/*
 * Runs the shell's deep-link code on a single input: one command maps an address to a page
 * address, the other unpacks a handover payload from a file. Both take exactly one positional
 * argument and no options, and leave the mapping and decoding to the deeplink functions.
 */
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/config.hpp"
#include "args.hpp"
#include "commands.hpp"
#include "deeplink/handover_payload.hpp"
#include "deeplink/mapping.hpp"

namespace tamo::tool {

// Exit 3 means "no page address": the shell would drop this address silently.
int cmd_deeplink(const Argv& argv) {
    constexpr const char* kUsage = "tamo-tool deeplink ADDRESS";
    auto args = parse_args(argv, {});
    if (!args) return usage_error(args.error().message, kUsage);
    if (args->positional.size() != 1) return usage_error("expected one ADDRESS", kUsage);

    auto config = app::build_config();
    if (!config) {
        std::cerr << "tamo-tool: " << config.error().message << "\n";
        return 1;
    }
    auto url = Url::parse(args->positional[0]);
    // An address that does not parse ends like one that maps to no page, so a caller can tell both
    // from a failed configuration (1) and bad usage (2).
    if (!url) return 3;
    auto page = deeplink::page_address(*url, config->service);
    if (!page) return 3;
    std::cout << page->href() << "\n";
    return 0;
}

// Prints the working directory first and then one argument per line: a payload with two arguments
// gives three lines.
int cmd_handover_decode(const Argv& argv) {
    constexpr const char* kUsage = "tamo-tool handover-decode FILE";
    auto args = parse_args(argv, {});
    if (!args) return usage_error(args.error().message, kUsage);
    if (args->positional.size() != 1) return usage_error("expected one FILE", kUsage);

    std::ifstream in(args->positional[0], std::ios::binary);
    if (!in) {
        std::cerr << "tamo-tool: cannot read " << args->positional[0] << "\n";
        return 1;
    }
    // Read in binary mode and by iterator, so zero bytes and line breaks in the payload reach the
    // decoder unchanged.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto handover = deeplink::decode_handover(bytes);
    std::cout << handover.working_directory << "\n";
    for (const auto& a : handover.args) std::cout << a << "\n";
    return 0;
}

}  // namespace tamo::tool
