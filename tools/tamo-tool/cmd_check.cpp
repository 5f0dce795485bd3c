/*
 * Runs the shell's native update check once and prints its answer. update_context turns the
 * options into a context, and check_native_update reports through a callback that both prints the
 * answer and picks the exit status.
 */
#include <iostream>

#include "args.hpp"
#include "commands.hpp"
#include "update/page_json.hpp"
#include "update_context.hpp"

namespace tamo::tool {

// Prints the UpdateInfo JSON or "null" (exit 0), or the error text (exit 1).
int cmd_check(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool check --endpoint TEMPLATE [--endpoint TEMPLATE]... [--current-version V] [--target OS] "
        "[--arch ARCH] [--bundle KIND] [--ca FILE] [--allow-downgrades]";
    auto args = parse_args(argv, kCheckOptions, {"allow-downgrades"});
    if (!args) return usage_error(args.error().message, kUsage);
    if (!args->positional.empty()) return usage_error("unexpected argument " + args->positional[0], kUsage);
    // Tested here because update_context replaces the configured endpoints only when the list is
    // not empty; without this the built-in ones would be asked.
    if (args->all("endpoint").empty()) return usage_error("at least one --endpoint is needed", kUsage);

    auto context = update_context(*args, "");
    if (!context) {
        std::cout << context.error().message << "\n";
        return 1;
    }
    // Starts as failure and is set by reference from the callback, so the answer counts only if it
    // arrives before check_native_update returns.
    int status = 1;
    update::check_native_update(*context, [&status](Result<std::string> answer) {
        std::cout << (answer ? *answer : answer.error().message) << "\n";
        status = answer ? 0 : 1;
    });
    return status;
}

}  // namespace tamo::tool
