// tamo-tool: asks the shell's own code what it would do, without a window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "commands.hpp"
#include "tool_os.hpp"

namespace {

// One row of the dispatch table: `name` is matched against the first argument, `usage` is printed
// after the program name, and `run` gets the arguments behind the subcommand and returns the exit
// status.
struct Subcommand {
    std::string_view name;
    std::string_view usage;
    int (*run)(const tamo::tool::Argv&);
};

// Both the lookup and the usage listing walk this table, the listing in this order. Each row takes
// a function's address, so every build must define every command, if only as one that refuses,
// like cmd_shortcut outside Windows.
constexpr Subcommand kSubcommands[] = {
    {"url", "url INPUT [BASE]", tamo::tool::cmd_url},
    {"acl", "acl --command NAME --url PAGE_URL [--window LABEL] [--webview LABEL]", tamo::tool::cmd_acl},
    {"deeplink", "deeplink ADDRESS", tamo::tool::cmd_deeplink},
    {"handover-decode", "handover-decode FILE", tamo::tool::cmd_handover_decode},
    {"toast", "toast --options JSON [--exe-dir DIR]", tamo::tool::cmd_toast},
    {"verify", "verify --package FILE --signature FILE --pubkey FILE --version V [--require-signed-version]",
     tamo::tool::cmd_verify},
    {"check",
     "check --endpoint TEMPLATE... [--current-version V] [--target OS] [--arch ARCH] [--bundle KIND] [--ca "
     "FILE] "
     "[--allow-downgrades]",
     tamo::tool::cmd_check},
    {"fetch-update", "fetch-update --endpoint TEMPLATE... --pubkey FILE --out FILE [check's options]",
     tamo::tool::cmd_fetch_update},
    {"installer-params",
     "installer-params --kind nsis|msi --mode basicUi|quiet|passive --package PATH [--installer-arg A]... "
     "[--no-relaunch] [-- PROCESS_ARG...]",
     tamo::tool::cmd_installer_params},
    {"shortcut", "shortcut --link FILE.lnk --target PROGRAM --app-id ID (Windows)", tamo::tool::cmd_shortcut},
};

// Returns the bad-usage status so that main can return the call itself.
int usage() {
    std::cerr << "usage: tamo-tool SUBCOMMAND [ARGS...]\n";
    for (const auto& s : kSubcommands) std::cerr << "  tamo-tool " << s.usage << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    // The raw argument is enough for the lookup, since the names are plain ASCII; only the
    // arguments passed on need the UTF-8 form.
    const std::string_view name = argv[1];
    for (const auto& s : kSubcommands) {
        if (s.name != name) continue;
        const auto args = tamo::tool::utf8_arguments(argc, argv);
        // On Windows the list comes from the OS and not from argc, so the count tested above does
        // not vouch for it, and begin() + 1 on an empty vector would be undefined.
        if (args.empty()) return usage();
        // The first element is the subcommand's own name: "url a b" leaves {a, b}.
        tamo::tool::Argv rest(args.begin() + 1, args.end());
        // Turns an exception from a subcommand into a message and exit 1; uncaught, it would
        // terminate the process.
        try {
            return s.run(rest);
        } catch (const std::exception& e) {
            std::cerr << "tamo-tool " << name << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::cerr << "tamo-tool: unknown subcommand '" << name << "'\n";
    return usage();
}
