#pragma once
// The command line a window's browser process starts with, from the window's
// definition. Backends whose web view takes browser arguments hand it over
// as it is.
#include <string>

#include "framework/window_config.hpp"

namespace tamo::fw {

// Three of the browser runtime's own features (by its names for them),
// switched off unless the window names arguments of its own: the shell
// shows the service's page and nothing the runtime would add around it.
inline constexpr const char* kDefaultBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// The window's own arguments or the default, then the autoplay flag (media of
// the page may start without a click: a call rings before the user touched
// the window), then the proxy where the window names one.
std::string browser_arguments(const WindowConfig& config);

}  // namespace tamo::fw
