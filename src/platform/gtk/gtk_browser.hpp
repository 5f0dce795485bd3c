#pragma once
// An http(s) address in the user's default browser, through GIO's handler
// for the address's scheme (xdg-open's choice on a desktop).
#include <string>

#include "base/result.hpp"

namespace tamo::platform::gtk {

// Only web addresses go to the browser: the scheme chooses the program.
Status check_web_address(const std::string& url);

// UI thread (GDK's display is used). Opens a checked web address.
Status open_in_browser(const std::string& url);

// UI thread. Opens `uri` with its default program through the display's
// launch context, which hands the program a startup id or activation
// token: on Wayland a program started without one opens behind our window.
Status launch_default_for_uri(const std::string& uri);

}  // namespace tamo::platform::gtk
