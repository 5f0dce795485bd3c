/*
 * Builds the update client from settings, package facts and process facts, and offers its
 * transport switches as an HTTP client config. The checks run before anything is moved or copied:
 * an endpoint must be set, the executable's path known, and that path must have a folder part. The
 * folder is found by splitting the path as text, without asking the file system.
 */
#include "update/updater.hpp"

namespace tamo::update {
namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "/", "\", "C:" and "C:\" have no parent.
bool is_root(const std::string& path) {
    if (path.size() == 1) return is_separator(path[0]);
    if (path.size() >= 2 && path[1] == ':') {
        return path.size() == 2 || (path.size() == 3 && is_separator(path[2]));
    }
    return false;
}

}  // namespace

std::optional<std::string> parent_folder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && is_separator(trimmed.back())) trimmed.pop_back();
    // Trimming has already turned "C:\" into "C:" and "//" into "/", so these count as roots too.
    if (trimmed.empty() || is_root(trimmed)) return std::nullopt;
    const auto cut = trimmed.find_last_of("/\\");
    // A bare name such as "tamo.exe" gives an empty string, not none, so build_updater accepts it
    // and extract_path stays empty.
    if (cut == std::string::npos) return std::string();
    // Keep the separator of a root folder: "/tamo" -> "/", "C:\tamo" -> "C:\".
    const std::string head = trimmed.substr(0, cut);
    if (head.empty() || (head.size() == 2 && head[1] == ':')) return trimmed.substr(0, cut + 1);
    return head;
}

HttpClientConfig Updater::client_config() const {
    HttpClientConfig config;
    config.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
    config.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;
    config.allow_insecure_transport = settings.dangerous_insecure_transport_protocol;
    return config;
}

Result<Updater> build_updater(UpdaterSettings settings, const PackageInfo& package, const Target& target,
                              const ProcessInfo& process) {
    if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
    if (!process.executable_path) return std::unexpected(process.executable_path.error());
    auto folder = parent_folder(*process.executable_path);
    if (!folder) return fail("Failed to determine updater package extract path.");

    Updater updater;
    updater.settings = std::move(settings);
    updater.current_version = package.version;
    updater.target = target;
    updater.product_name = package.product_name;
    updater.executable_path = *process.executable_path;
    updater.extract_path = std::move(*folder);
    updater.process_args = process.args;
    return updater;
}

}  // namespace tamo::update
