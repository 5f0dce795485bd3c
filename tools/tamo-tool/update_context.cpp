/*
 * Builds the update context for the subcommands that contact an endpoint, and reads small text
 * files for them. Command-line overrides are laid over the configured updater settings as JSON
 * before these are parsed, so they pass the same parser and endpoint check as the built-in values.
 * Package, target and HTTP client are filled in only after that.
 */
#include "update_context.hpp"

#include <fstream>
#include <iterator>

#include "app/config.hpp"
#include "base/semver.hpp"

namespace tamo::tool {

Result<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The order matters: "abc\r\n" loses both characters because the newline goes first. Only one
    // break is removed, so "abc\n\n" keeps a newline.
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    return text;
}

Result<update::UpdateContext> update_context(const Args& args, const std::string& pubkey) {
    auto config = app::build_config();
    if (!config) return std::unexpected(config.error());

    nlohmann::json settings = config->services["updater"];
    // The given endpoints replace the configured list and are not added to it.
    if (auto endpoints = args.all("endpoint"); !endpoints.empty()) settings["endpoints"] = endpoints;
    // The switch can only turn downgrades on; without it the configured value stands.
    if (args.has("allow-downgrades")) settings["allowDowngrades"] = true;
    if (!pubkey.empty()) settings["pubkey"] = pubkey;

    auto parsed = update::parse_updater_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    if (auto secure = update::check_secure_endpoints(*parsed); !secure)
        return std::unexpected(secure.error());

    update::UpdateContext context;
    context.settings = std::move(*parsed);
    context.package = update::PackageInfo{config->product_name, config->version};
    // Lets the tool pose as another installed version; otherwise the configured one stands.
    if (auto version = args.get("current-version")) {
        auto parsed_version = SemVer::parse(*version);
        if (!parsed_version) return fail("invalid --current-version: " + parsed_version.error().message);
        context.package.version = std::move(*parsed_version);
    }
    context.target = update::build_target();
    // Each part is overridden on its own, so --arch alone keeps the build's OS and bundle kind.
    if (auto target = args.get("target")) context.target.os = *target;
    if (auto arch = args.get("arch")) context.target.arch = *arch;
    if (auto bundle = args.get("bundle")) context.target.bundle = *bundle;
    // The tool stands in for the shell's own executable.
    context.process = update::ProcessInfo{std::string("./tamo-tool"), {}};
    context.http = tool_http_client(args.get("ca").value_or(""));
    context.advise_package_buffer = tool_buffer_advice();
    return context;
}

}  // namespace tamo::tool
