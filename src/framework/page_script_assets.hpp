#pragma once
// The page scripts compiled into the program (src/framework/scripts/*.js),
// as templates: see page_scripts.hpp for how they are filled.
#include <optional>
#include <string_view>

namespace tamo::fw::assets {

// The template of a script by file name, e.g. "core.js".
std::optional<std::string_view> find(std::string_view name);

}  // namespace tamo::fw::assets
