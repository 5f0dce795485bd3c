#pragma once
// The XDG base folders: a variable that is unset, empty or not an absolute
// path is ignored and its default under the home folder is used.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo::platform::gtk {

// `value` is the variable's content (nullptr when unset), `home` the home
// folder, `default_under_home` e.g. ".config".
Result<std::filesystem::path> xdg_home(const char* value, const char* home,
                                       std::string_view default_under_home);

// A colon-separated folder list; relative entries are dropped; an empty
// result gives `fallback`'s entries.
std::vector<std::filesystem::path> xdg_dirs(const char* value, std::string_view fallback);

// From this process's environment ($HOME, else the user database).
Result<std::filesystem::path> config_home();     // $XDG_CONFIG_HOME or ~/.config
Result<std::filesystem::path> data_home();       // $XDG_DATA_HOME or ~/.local/share
std::vector<std::filesystem::path> data_dirs();  // $XDG_DATA_DIRS or /usr/local/share:/usr/share

}  // namespace tamo::platform::gtk
