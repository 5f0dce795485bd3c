#pragma once
// The installer hand-off's OS side: starting the installer through the
// shell, the system folder for msiexec, and the process exit after it.
#include "update/install_env.hpp"

namespace tamo::platform::win32 {

// ShellExecuteW "open" with SW_SHOW, no owner window and no working folder.
class ShellLauncher final : public update::Launcher {
public:
    Status open(const std::string& program, const std::string& parameters) override;
};

// An http(s) address in the user's default browser: ShellExecuteW "open"
// on the address itself, which the system hands to the protocol's handler.
Status open_in_browser(const std::string& url);

// GetSystemDirectoryW.
class Win32SystemFolder final : public update::SystemFolder {
public:
    Result<std::string> system_folder() override;
};

// Ends the process with the status at once (the framework's immediate exit),
// after stdio is flushed: the clean-up before exit has run, and other tasks (a
// second download, a toast) must not see the shell's objects torn down under
// them by exit handlers, nor keep the process alive.
class Win32ProcessExit final : public update::ProcessExit {
public:
    [[noreturn]] void exit_process(int status) override;
};

}  // namespace tamo::platform::win32
