#pragma once
// The activation token a desktop gives a program it starts: Wayland's
// XDG_ACTIVATION_TOKEN, or the older DESKTOP_STARTUP_ID of X11's startup
// notification (which some launchers also set on Wayland). The token lets
// the program's window come forward; it is the user's request for this
// start only, so it is taken out of the environment once read: programs the
// shell starts later (the browser, the installer) must not inherit it.
#include <string>

namespace tamo::platform::gtk {

// The token (XDG_ACTIVATION_TOKEN first), or empty when neither is set or
// the value is not a token. Leaves the environment as it is.
std::string activation_token_from_environment();

// The same, and both variables are removed.
std::string take_activation_token_from_environment();

}  // namespace tamo::platform::gtk
