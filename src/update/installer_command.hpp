#pragma once
// The program and parameter text that start an installer: NSIS-style
// executables and Windows Installer packages (through msiexec), each with its
// own quoting of the relaunch arguments.
#include <string>
#include <string_view>
#include <vector>

#include "update/settings.hpp"

namespace tamo::update {

struct LaunchCommand {
    std::string program;
    std::string parameters;  // one text, parameters joined by single spaces
};

struct InstallerOptions {
    InstallMode mode = InstallMode::Passive;
    std::vector<std::string> installer_args;  // passed as they are
    bool relaunch = true;
    std::vector<std::string> process_args;  // the shell's own arguments, for the relaunch
};

// Windows command-line quoting with "/" added to what forces quotes.
std::string escape_nsis_arg(std::string_view arg);
// Quoting inside LAUNCHAPPARGS="...": doubled-up quotes, and -name=value kept
// readable as -name=""value"".
std::string escape_msi_arg(std::string_view arg);

// [mode switch] /UPDATE [/R] [/ARGS escaped args...] [installer args...]
LaunchCommand nsis_command(const std::string& installer_path, const InstallerOptions& options);

// msiexec /i "PATH" mode /promptrestart [installer args...]
//         [AUTOLAUNCHAPP=True LAUNCHAPPARGS="..."]
LaunchCommand msi_command(const std::string& system_folder, const std::string& package_path,
                          const InstallerOptions& options);

}  // namespace tamo::update
