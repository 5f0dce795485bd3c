/*
 * Downloads an update, has it verified and writes the package to a file, without starting an
 * installer. The options and the key file become an update context, fetch_verified_update does the
 * download and the check while a callback prints progress, and the output file is touched only
 * after that has succeeded.
 */
#include <fstream>
#include <iostream>

#include "args.hpp"
#include "commands.hpp"
#include "update_context.hpp"

namespace tamo::tool {

// What the install command does up to the signature check: one progress
// payload per line, then the package goes to --out (exit 0); or the error
// text (exit 1).
int cmd_fetch_update(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool fetch-update --endpoint TEMPLATE [--endpoint TEMPLATE]... --pubkey FILE --out FILE "
        "[--current-version V] [--target OS] [--arch ARCH] [--bundle KIND] [--ca FILE] [--allow-downgrades]";
    // A copy, since kCheckOptions is const and shared with the check command.
    auto valued = kCheckOptions;
    valued.insert({"pubkey", "out"});
    auto args = parse_args(argv, valued, {"allow-downgrades"});
    if (!args) return usage_error(args.error().message, kUsage);
    if (!args->positional.empty()) return usage_error("unexpected argument " + args->positional[0], kUsage);
    if (args->all("endpoint").empty()) return usage_error("at least one --endpoint is needed", kUsage);
    const auto pubkey_file = args->get("pubkey");
    const auto out_file = args->get("out");
    if (!pubkey_file || !out_file) return usage_error("--pubkey and --out are needed", kUsage);

    auto pubkey = read_text_file(*pubkey_file);
    // An unreadable key file counts as bad usage (2), while a failed context, download or write
    // gives 1.
    if (!pubkey) return usage_error(pubkey.error().message, kUsage);
    auto context = update_context(*args, *pubkey);
    if (!context) {
        std::cout << context.error().message << "\n";
        return 1;
    }

    // The callback's first argument is dropped; a later error text follows the payload lines on
    // the same stream.
    auto fetched = update::fetch_verified_update(
        *context, [](std::string_view, const std::string& payload) { std::cout << payload << '\n'; });
    if (!fetched) {
        std::cout << fetched.error().message << "\n";
        return 1;
    }
    // Opened only now, so a failed fetch leaves an existing file at this path as it was.
    std::ofstream out(*out_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fetched->package.data()),
              static_cast<std::streamsize>(fetched->package.size()));
    // Closing flushes the buffered bytes, so a full disk shows up in the test below. A failed open
    // or write also leaves the stream failed, so one test covers all three.
    out.close();
    if (!out) {
        std::cout << "cannot write " << *out_file << "\n";
        return 1;
    }
    return 0;
}

}  // namespace tamo::tool
