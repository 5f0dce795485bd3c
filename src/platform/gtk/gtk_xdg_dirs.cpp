/*
 * Resolves the XDG folders from the environment. Single folders go through from_env, which falls
 * back to the home folder and lets xdg_home decide; folder lists are split by xdg_dirs. Both
 * accept a path only when it starts with a slash, so a relative value is treated as if it were
 * unset.
 */
#include "platform/gtk/gtk_xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tamo::platform::gtk {
namespace {

bool absolute(const char* value) {
    return value != nullptr && value[0] == '/';
}

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); absolute(home)) return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest, hence the fixed size.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, so both are checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (!absolute(found->pw_dir)) return std::nullopt;
    // pw_dir points into the local buffer, so the path is copied out before returning.
    return std::string(found->pw_dir);
}

Result<std::filesystem::path> from_env(const char* variable, std::string_view default_under_home) {
    const char* value = std::getenv(variable);
    // A usable variable returns here and spares the lookup of the home folder.
    if (absolute(value)) return std::filesystem::path(value);
    const auto home = home_folder();
    return xdg_home(value, home ? home->c_str() : nullptr, default_under_home);
}

}  // namespace

Result<std::filesystem::path> xdg_home(const char* value, const char* home,
                                       std::string_view default_under_home) {
    if (absolute(value)) return std::filesystem::path(value);
    if (!absolute(home)) return fail("the home folder is unknown");
    return std::filesystem::path(home) / default_under_home;
}

std::vector<std::filesystem::path> xdg_dirs(const char* value, std::string_view fallback) {
    std::vector<std::filesystem::path> dirs;
    const std::string_view list = value != nullptr ? value : "";
    std::size_t start = 0;
    // For "/a:b:/c" start goes 0, 3, 5 and the result is /a and /c.
    while (start <= list.size()) {
        const auto colon = list.find(':', start);
        const auto entry =
            list.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (entry.starts_with('/')) dirs.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // The inner call gets an empty fallback, so this recurses once at most.
    if (dirs.empty() && !fallback.empty()) return xdg_dirs(std::string(fallback).c_str(), {});
    return dirs;
}

Result<std::filesystem::path> config_home() {
    return from_env("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> data_home() {
    return from_env("XDG_DATA_HOME", ".local/share");
}

std::vector<std::filesystem::path> data_dirs() {
    return xdg_dirs(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");
}

}  // namespace tamo::platform::gtk
