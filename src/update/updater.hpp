#pragma once
// The update client of one command run: settings, the running program's
// version, platform names and process facts, fixed when it is built.
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/semver.hpp"
#include "update/http_client.hpp"
#include "update/settings.hpp"

namespace tamo::update {

// The product token the update requests carry as User-Agent.
inline constexpr char kUserAgent[] = "tamo-updater/1.0";

// The platform names the update server sees: "windows", "x86_64", and the
// package kind ("nsis", "msi", ...) or none.
struct Target {
    std::string os;
    std::string arch;
    std::optional<std::string> bundle;
};

// The running build's own target (set at build time).
Target build_target();

struct PackageInfo {
    std::string product_name;
    SemVer version;
};

// Facts about the running process, looked up by the caller.
struct ProcessInfo {
    Result<std::string> executable_path;  // the OS's error text when it cannot be found
    std::vector<std::string> args;        // command-line arguments without the program path
};

struct Updater {
    UpdaterSettings settings;
    SemVer current_version;
    Target target;
    std::string product_name;
    std::string executable_path;
    std::string extract_path;  // the executable's folder
    std::vector<std::string> process_args;
    std::vector<Header> headers;  // extra request headers: none in this shell

    HttpClientConfig client_config() const;
};

// Fails with "Updater does not have any endpoints set.", the executable
// lookup's error, or "Failed to determine updater package extract path.".
Result<Updater> build_updater(UpdaterSettings settings, const PackageInfo& package, const Target& target,
                              const ProcessInfo& process);

// The folder part of a path ("/" and "\" both separate); none for an empty
// path or a bare root.
std::optional<std::string> parent_folder(const std::string& path);

}  // namespace tamo::update
