#include "update/install.hpp"

#include <optional>

#include "update/installer_command.hpp"
#include "update/package_kind.hpp"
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

// Steps 3 to 7, after the folder exists.
Status hand_over(PackageKind kind, const AvailableUpdate& update, std::span<const std::uint8_t> package,
                 InstallEnvironment& env, const std::string& folder) {
    auto installer = place_installer(kind, update, package, env.temp, folder);
    if (!installer) return std::unexpected(installer.error());

    if (env.pre_exit) env.pre_exit();

    const InstallerOptions options{update.windows.install_mode, update.windows.installer_args,
                                   update.relaunch, update.process_args};
    LaunchCommand command;
    if (installer->is_msi) {
        auto system = env.system.system_folder();
        if (!system) return std::unexpected(system.error());
        command = msi_command(*system, installer->path, options);
    } else {
        command = nsis_command(installer->path, options);
    }
    if (auto started = env.launcher.open(command.program, command.parameters); !started) return started;
    env.exit.exit_process(0);
    return {};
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
    const PackageKind kind = detect_package_kind(package);
    if (kind == PackageKind::Unknown || !env.windows_installers) return fail("invalid updater binary format");

    auto folder = env.temp.create_folder(update.product_name + "-" + update.version + "-updater-");
    if (!folder) return std::unexpected(folder.error());

    auto done = hand_over(kind, update, package, env, *folder);
    if (!done) env.temp.remove_folder(*folder);
    return done;
}

}  // namespace tamo::update
