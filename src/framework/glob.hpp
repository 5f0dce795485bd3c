#pragma once
#include <string_view>

namespace tamo::fw {

// Label globs of the access table: '*' matches any run of characters
// (also none), '?' exactly one; every other character matches itself,
// byte for byte.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tamo::fw
