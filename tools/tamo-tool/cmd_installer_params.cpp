/*
 * Builds the command line that would start an installer package and prints it without running
 * anything. The options are checked and gathered into an InstallerOptions, which goes to the msi
 * or the nsis builder depending on --kind.
 */
#include <iostream>

#include "args.hpp"
#include "commands.hpp"
#include "update/installer_command.hpp"
#include "update/settings.hpp"

namespace tamo::tool {

// Prints the program on the first line and the parameter text on the second,
// as the installer hand-off passes them to the launcher. The system folder is
// taken as C:\Windows\System32.
int cmd_installer_params(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool installer-params --kind nsis|msi --mode basicUi|quiet|passive --package PATH "
        "[--installer-arg A]... [--no-relaunch] [-- PROCESS_ARG...]";
    // Fixed and not asked of the OS, so the output is the same on whatever machine the tool runs.
    constexpr const char* kSystemFolder = "C:\\Windows\\System32";
    auto args = parse_args(argv, {"kind", "mode", "package", "installer-arg"}, {"no-relaunch"});
    if (!args) return usage_error(args.error().message, kUsage);
    if (!args->positional.empty()) return usage_error("unexpected argument " + args->positional[0], kUsage);
    const auto kind = args->get("kind");
    const auto mode_name = args->get("mode");
    const auto package = args->get("package");
    if (!kind || !mode_name || !package)
        return usage_error("--kind, --mode and --package are needed", kUsage);
    // Limits the kind to two words, which lets the choice further down treat whatever is not msi
    // as nsis.
    if (*kind != "nsis" && *kind != "msi") return usage_error("--kind is nsis or msi", kUsage);
    auto mode = update::parse_install_mode(*mode_name);
    if (!mode) return usage_error(mode.error().message, kUsage);

    // The switch is inverted: the third field is true unless --no-relaunch was given. The words
    // after "--" go in last and unparsed, so a process argument may itself look like an option.
    const update::InstallerOptions options{*mode, args->all("installer-arg"), !args->has("no-relaunch"),
                                           args->rest};
    const auto command = *kind == "msi" ? update::msi_command(kSystemFolder, *package, options)
                                        : update::nsis_command(*package, options);
    std::cout << command.program << "\n" << command.parameters << "\n";
    return 0;
}

}  // namespace tamo::tool
