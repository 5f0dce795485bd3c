#include "platform/gtk/gtk_linux_install_env.hpp"

#include <spawn.h>
#include <sys/stat.h>

#include "framework/fatal.hpp"
#include "platform/gtk/gtk_os_error.hpp"
#include "update/fs_temp_files.hpp"

extern char** environ;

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
    Result<std::string> system_folder() override {
        return fail("this platform has no Windows system folder");
    }
};

// posix_spawn in a session of its own, so that the installer outlives this
// process and no signal meant for the shell's group reaches it. Every
// descriptor above the standard three is closed in the child: the installer
// must not hold the single-instance socket or any other handle of the shell
// it is about to replace.
class SpawnStarter final : public update::ProgramStarter {
public:
    Status start(const std::vector<std::string>& argv) override {
        if (argv.empty()) return fail("no program to start");
        if (::chmod(argv[0].c_str(), S_IRWXU) != 0) return fail_os(errno);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attr;
        if (int e = posix_spawn_file_actions_init(&actions); e != 0) return fail_os(e);
        if (int e = posix_spawnattr_init(&attr); e != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return fail_os(e);
        }
        int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (error == 0) error = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        if (error == 0) error = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) return fail_os(error);
        return {};
    }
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
    SpawnStarter starter;
};

std::pair<std::shared_ptr<LinuxInstallParts>, std::shared_ptr<update::InstallEnvironment>>
linux_install_environment() {
    auto parts = std::make_shared<LinuxInstallParts>();
    auto env = std::make_shared<update::InstallEnvironment>(update::InstallEnvironment{
        parts->temp, parts->launcher, parts->exit, parts->system, [] {}, false, &parts->starter});
    return {parts, env};
}

}  // namespace tamo::platform::gtk
