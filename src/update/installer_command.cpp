/*
 * Builds the program path and the parameter text that start an installer, without starting
 * anything. Both builders gather parameters in a vector that is then joined into one text. Joining
 * adds no quotes, so a value that needs them must carry them before it goes in: relaunch arguments
 * pass through the escape function of their installer kind, while installer_args go in untouched.
 */
#include "update/installer_command.hpp"

namespace tamo::update {
namespace {

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ' ';
        out += parts[i];
    }
    return out;
}

// Empty means no switch; nsis_command then leaves the entry out, since joining it would put a
// stray space in the text.
std::string_view nsis_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::BasicUi:
            return "";
        case InstallMode::Quiet:
            return "/S";
        case InstallMode::Passive:
            return "/P";
    }
    return "";
}

std::string_view msi_switch(InstallMode mode) {
    switch (mode) {
        case InstallMode::BasicUi:
            return "/qb+";
        case InstallMode::Quiet:
            return "/quiet";
        case InstallMode::Passive:
            return "/passive";
    }
    return "/passive";
}

}  // namespace

std::string escape_nsis_arg(std::string_view arg) {
    // An empty argument needs quotes too, or it would vanish from the joined text.
    const bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a quote are doubled, and the quote escaped.
            if (c == '"') out.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        // Backslashes are copied as they come, so the appends add only the extra ones: one
        // backslash before a quote gets two more, three in all.
        out += c;
    }
    if (quote) {
        // The closing quote must not be escaped by trailing backslashes.
        out.append(backslashes, '\\');
        out += '"';
    }
    return out;
}

std::string escape_msi_arg(std::string_view arg) {
    // Two quotes inside the quoted property value stand for one, so these four reach the program
    // as "", an empty argument.
    if (arg.empty()) return "\"\"\"\"";
    if (arg.find_first_of(" \"") == std::string_view::npos) return std::string(arg);
    std::string quoted;
    for (char c : arg) {
        if (c == '"') {
            quoted += "\"\"\"\"";
        } else {
            quoted += c;
        }
    }
    // Only the first "=" splits: -name=a b becomes -name=""a b"", while an argument without a
    // leading "-" is wrapped whole.
    const auto eq = quoted.find('=');
    if (arg.starts_with('-') && eq != std::string::npos) {
        return quoted.substr(0, eq) + "=\"\"" + quoted.substr(eq + 1) + "\"\"";
    }
    return "\"\"" + quoted + "\"\"";
}

LaunchCommand nsis_command(const std::string& installer_path, const InstallerOptions& options) {
    std::vector<std::string> params;
    if (auto mode = nsis_switch(options.mode); !mode.empty()) params.emplace_back(mode);
    params.emplace_back("/UPDATE");
    if (options.relaunch) {
        if (options.mode != InstallMode::BasicUi) params.emplace_back("/R");
        params.emplace_back("/ARGS");
        for (const auto& arg : options.process_args) params.push_back(escape_nsis_arg(arg));
    }
    params.insert(params.end(), options.installer_args.begin(), options.installer_args.end());
    return LaunchCommand{installer_path, join(params)};
}

LaunchCommand msi_command(const std::string& system_folder, const std::string& package_path,
                          const InstallerOptions& options) {
    std::string program = system_folder;
    // Adds a separator only where none ends the folder, so C:\Windows\System32 gives
    // C:\Windows\System32\msiexec.exe.
    if (!program.empty() && !program.ends_with('\\') && !program.ends_with('/')) program += '\\';
    program += "msiexec.exe";

    // Quoted: the package sits in the user's temporary folder, whose path may
    // hold spaces ("C:\Users\Jane Doe\..."). A Windows path cannot hold a
    // double quote, so nothing inside needs escaping.
    std::vector<std::string> params{"/i", "\"" + package_path + "\"", std::string(msi_switch(options.mode)),
                                    "/promptrestart"};
    params.insert(params.end(), options.installer_args.begin(), options.installer_args.end());
    if (options.relaunch) {
        params.emplace_back("AUTOLAUNCHAPP=True");
        std::vector<std::string> escaped;
        for (const auto& arg : options.process_args) escaped.push_back(escape_msi_arg(arg));
        // The outer quotes keep all arguments in one property: -n=a b and x give
        // LAUNCHAPPARGS="-n=""a b"" x".
        params.push_back("LAUNCHAPPARGS=\"" + join(escaped) + "\"");
    }
    return LaunchCommand{std::move(program), join(params)};
}

}  // namespace tamo::update
