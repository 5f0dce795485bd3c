#include "update/shell_archive.hpp"

namespace tamo::update {

bool installed_by_package_manager(std::string_view executable_path) {
    return executable_path.starts_with("/usr/");
}

bool is_shell_archive(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    const bool for_linux =
        update.package_key.empty() ? update.target_os == "linux" : update.package_key.starts_with("linux-");
    return for_linux && package.size() >= 2 && package[0] == '#' && package[1] == '!';
}

std::string shell_archive_name(const AvailableUpdate& update) {
    return update.product_name + "-" + update.version + "-installer.run";
}

std::vector<std::string> shell_archive_argv(const std::string& path, const std::string& unpack_folder,
                                            InstallMode mode, bool relaunch,
                                            const std::vector<std::string>& process_args) {
    std::vector<std::string> argv{path, "--quiet", "--nox11", "--target", unpack_folder, "--"};
    if (mode == InstallMode::Quiet) argv.emplace_back("--quiet");
    argv.emplace_back("--update");
    if (relaunch) {
        if (mode != InstallMode::BasicUi) argv.emplace_back("--relaunch");
        argv.emplace_back("--args");
        argv.insert(argv.end(), process_args.begin(), process_args.end());
    }
    return argv;
}

}  // namespace tamo::update
