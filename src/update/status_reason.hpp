#pragma once
#include <string_view>

namespace tamo::update {

// The standard reason phrase of an HTTP status ("Not Found"), or
// "<unknown status code>".
std::string_view status_reason(int status);

}  // namespace tamo::update
