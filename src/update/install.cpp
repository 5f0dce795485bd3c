#include "update/install.hpp"

#include <exception>
#include <functional>
#include <optional>

#include "base/diagnostics.hpp"
#include "update/installer_command.hpp"
#include "update/leftover_folders.hpp"
#include "update/package_kind.hpp"
#include "update/shell_archive.hpp"
#include "update/zip_extract.hpp"

namespace tamo::update {
namespace {

std::string_view extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

struct Installer {
    std::string path;
    bool is_msi = false;
};

// Step 3: the installer file inside `folder`.
Result<Installer> place_installer(PackageKind kind, const AvailableUpdate& update,
                                  std::span<const std::uint8_t> package, TempFiles& temp,
                                  const std::string& folder) {
    const std::string base = update.product_name + "-" + update.version + "-installer";
    if (kind == PackageKind::Nsis || kind == PackageKind::Msi) {
        const std::string name = base + (kind == PackageKind::Msi ? ".msi" : ".exe");
        if (auto written = temp.write_file(folder, name, package); !written) {
            return std::unexpected(written.error());
        }
        return Installer{temp.path_of(folder, name), kind == PackageKind::Msi};
    }
    if (auto extracted = extract_zip(package, temp, folder); !extracted) {
        return std::unexpected(extracted.error());
    }
    auto names = temp.list(folder);
    if (!names) return std::unexpected(names.error());
    auto chosen = pick_installer(*names);
    if (!chosen) return fail("binary for the current target not found in the archive");
    return Installer{temp.path_of(folder, *chosen), extension(*chosen) == "msi"};
}

// Removes the temporary folder unless the hand-off got through, also when an
// exception leaves install_update: a half-written folder is of no use.
class FolderGuard {
public:
    FolderGuard(TempFiles& temp, std::string folder) : temp_(temp), folder_(std::move(folder)) {}
    ~FolderGuard() {
        if (!kept_) temp_.remove_folder(folder_);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;
    void keep() { kept_ = true; }
    void remove_now() {
        if (!kept_) temp_.remove_folder(folder_);
        kept_ = true;
    }

private:
    TempFiles& temp_;
    std::string folder_;
    bool kept_ = false;
};

// Steps 5 to 7, after the clean-up before exit.
Status launch(const Installer& installer, const AvailableUpdate& update, InstallEnvironment& env) {
    const InstallerOptions options{update.windows.install_mode, update.windows.installer_args,
                                   update.relaunch, update.process_args};
    LaunchCommand command;
    if (installer.is_msi) {
        auto system = env.system.system_folder();
        if (!system) return std::unexpected(system.error());
        command = msi_command(*system, installer.path, options);
    } else {
        command = nsis_command(installer.path, options);
    }
    return env.launcher.open(command.program, command.parameters);
}

// The clean-up before exit, the launch, and the end of the process.
//
// Once the clean-up before exit has begun, the window and the tray are gone
// and the page that asked went with its web view: nobody is left to answer,
// and a shell without a window or a tray would only hold the single instance
// against the user's next start. So whatever happens next, this process
// ends: with 0 once the installer runs, with kInstallerNotStartedStatus when
// it could not be started (a declined elevation prompt, a file the system
// refuses), after the folder is removed and the reason written to standard
// error. Restoring the window instead would load a new page that never asked
// for the update.
Status start_and_end(InstallEnvironment& env, FolderGuard& folder_guard,
                     const std::function<Status()>& start) {
    Status started;
    try {
        if (env.pre_exit) env.pre_exit();
        started = start();
    } catch (const std::exception& e) {
        started = fail(std::string("the installer could not be started: ") + e.what());
    } catch (...) {
        started = fail("the installer could not be started");
    }
    if (started) {
        folder_guard.keep();  // the installer runs from there
        env.exit.exit_process(0);
        return {};
    }
    folder_guard.remove_now();
    diagnose({"the update was not installed: ", started.error().message});
    env.exit.exit_process(kInstallerNotStartedStatus);
    return started;  // only with a stand-in exit
}

// Steps 3 to 7, after the folder exists.
Status hand_over(PackageKind kind, const AvailableUpdate& update, std::span<const std::uint8_t> package,
                 InstallEnvironment& env, FolderGuard& folder_guard, const std::string& folder) {
    auto installer = place_installer(kind, update, package, env.temp, folder);
    if (!installer) return std::unexpected(installer.error());
    return start_and_end(env, folder_guard, [&] { return launch(*installer, update, env); });
}

// Linux: the archive is written as one file and started with its own
// argument vector; the installer removes the file and the folder when done.
Status install_shell_archive(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                             InstallEnvironment& env) {
    if (!is_shell_archive(update, package)) return fail("invalid updater binary format");

    auto folder =
        OwnUpdateFolders::create(env.temp, update_folder_prefix(update.product_name, update.version));
    if (!folder) return std::unexpected(folder.error());
    FolderGuard guard(env.temp, *folder);

    const std::string name = shell_archive_name(update);
    if (auto written = env.temp.write_file(*folder, name, package); !written) return written;
    const auto argv = shell_archive_argv(env.temp.path_of(*folder, name),
                                         env.temp.path_of(*folder, kShellArchiveUnpackFolder),
                                         update.windows.install_mode, update.relaunch, update.process_args);
    return start_and_end(env, guard, [&] { return env.starter->start(argv); });
}

}  // namespace

std::optional<std::string> pick_installer(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        const auto ext = extension(name);
        if (ext == "exe" || ext == "msi") return name;
    }
    return std::nullopt;
}

Status install_update(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                      InstallEnvironment& env) {
    if (env.starter) return install_shell_archive(update, package, env);
    const PackageKind kind = detect_package_kind(package);
    if (kind == PackageKind::Unknown || !env.windows_installers) return fail("invalid updater binary format");

    auto folder =
        OwnUpdateFolders::create(env.temp, update_folder_prefix(update.product_name, update.version));
    if (!folder) return std::unexpected(folder.error());

    FolderGuard guard(env.temp, *folder);
    return hand_over(kind, update, package, env, guard, *folder);
}

}  // namespace tamo::update
