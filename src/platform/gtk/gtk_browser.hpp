#pragma once
// An http(s) address in the user's default browser, through GIO's handler
// for the address's scheme (xdg-open's choice on a desktop).
#include <string>

#include "base/result.hpp"

namespace tamo::platform::gtk {

Status open_in_browser(const std::string& url);

}  // namespace tamo::platform::gtk
