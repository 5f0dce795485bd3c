/*
 * Takes a notification request as JSON through the notify functions and prints the application
 * identity on one line and the toast's XML after it, raising nothing on screen. The options are
 * parsed and checked before the configuration is built, which then supplies the identifier and the
 * product name.
 */
#include <iostream>

#include <nlohmann/json.hpp>

#include "app/config.hpp"
#include "args.hpp"
#include "base/json_read.hpp"
#include "commands.hpp"
#include "notify/identity.hpp"
#include "notify/options.hpp"
#include "notify/toast.hpp"
#include "tool_os.hpp"

namespace tamo::tool {

// The toast a notification request would raise on Windows 10/11.
int cmd_toast(const Argv& argv) {
    constexpr const char* kUsage = "tamo-tool toast --options JSON [--exe-dir DIR]";
    auto args = parse_args(argv, {"options", "exe-dir"});
    if (!args) return usage_error(args.error().message, kUsage);
    const auto options_text = args->get("options");
    if (!options_text || !args->positional.empty()) return usage_error("expected --options JSON", kUsage);

    auto options_json = read_json(*options_text);
    if (!options_json)
        return usage_error("--options is not usable JSON: " + options_json.error().message, kUsage);
    // parse_options expects the whole request, so the text is wrapped: {"title":"Hi"} becomes
    // {"options":{"title":"Hi"}}.
    nlohmann::json request = nlohmann::json::object();
    request["options"] = std::move(*options_json);
    auto options = notify::parse_options(request);
    // Text that is no JSON is bad usage (2); JSON that the notification code refuses is an answer,
    // printed on standard output with exit 1.
    if (!options) {
        std::cout << options.error().message << "\n";
        return 1;
    }
    auto config = app::build_config();
    if (!config) {
        std::cerr << "tamo-tool: " << config.error().message << "\n";
        return 1;
    }

    // The identity depends on the program's folder, so --exe-dir lets a caller ask for another
    // place. An empty value counts as not given.
    std::string exe_dir = args->get("exe-dir").value_or("");
    if (exe_dir.empty()) exe_dir = executable_folder();
    const auto identity = notify::choose_identity(exe_dir, config->identifier);
    constexpr unsigned kWindows10 = 10;
    const auto toast = notify::build_toast(notify::toast_content(*options, config->product_name), kWindows10);
    std::cout << identity.app_id << "\n" << notify::to_xml(toast) << "\n";
    return 0;
}

}  // namespace tamo::tool
