#include <iostream>

#include "app/access_table.hpp"
#include "app/config.hpp"
#include "args.hpp"
#include "base/url.hpp"
#include "commands.hpp"
#include "framework/access_policy.hpp"

namespace tamo::tool {

// The access decision of the command bridge for one page invocation (the
// invocation key taken as right): "allowed", exit 0, or the refusal text the
// page would receive, exit 1. Granted commands are allowed here because the
// shell registers every service and own command its table grants.
int cmd_acl(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool acl --command NAME --url PAGE_URL [--window LABEL] [--webview LABEL] [--event NAME]";
    auto args = parse_args(argv, {"command", "url", "window", "webview", "event"});
    if (!args) return usage_error(args.error().message, kUsage);
    if (!args->positional.empty()) return usage_error("unexpected argument " + args->positional[0], kUsage);
    const auto command = args->get("command");
    const auto url = args->get("url");
    if (!command || !url) return usage_error("--command and --url are required", kUsage);
    if (auto parsed = Url::parse(*url); !parsed) {
        return usage_error("not a valid URL: " + parsed.error().message, kUsage);
    }
    const std::string window = args->get("window").value_or("main");
    const std::string webview = args->get("webview").value_or("main");

    auto config = app::build_config();
    if (!config) {
        std::cerr << "tamo-tool: " << config.error().message << "\n";
        return 1;
    }
    const fw::AccessTable table = app::shell_access_table(config->capability.remote_pattern);
    // --event: the event an event-service command names in its arguments.
    const auto event = args->get("event");
    if (auto refusal = fw::access_refusal(table, {*command, *url, window, webview, event})) {
        std::cout << *refusal << "\n";
        return 1;
    }
    std::cout << "allowed\n";
    return 0;
}

}  // namespace tamo::tool
