#include "platform/gtk/gtk_linux_install_env.hpp"

#include "framework/fatal.hpp"
#include "update/fs_temp_files.hpp"

namespace tamo::platform::gtk {
namespace {

class NoLauncher final : public update::Launcher {
public:
    Status open(const std::string& program, const std::string&) override {
        return fail("cannot start the installer " + program + " on this platform");
    }
};

class NoSystemFolder final : public update::SystemFolder {
public:
    Result<std::string> system_folder() override { return fail("this platform has no Windows system folder"); }
};

// At once, like the shell's quit: exit handlers would tear the shell down
// under the other tasks.
class ImmediateExit final : public update::ProcessExit {
public:
    void exit_process(int status) override { fw::immediate_exit(status); }
};

}  // namespace

struct LinuxInstallParts {
    update::FsTempFiles temp;
    NoLauncher launcher;
    ImmediateExit exit;
    NoSystemFolder system;
};

std::pair<std::shared_ptr<LinuxInstallParts>, std::shared_ptr<update::InstallEnvironment>> linux_install_environment() {
    auto parts = std::make_shared<LinuxInstallParts>();
    auto env = std::make_shared<update::InstallEnvironment>(
        update::InstallEnvironment{parts->temp, parts->launcher, parts->exit, parts->system, [] {}, false});
    return {parts, env};
}

}  // namespace tamo::platform::gtk
