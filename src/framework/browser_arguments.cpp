/*
 * Builds one window's browser command line by appending flags to a base string.
 */
#include "framework/browser_arguments.hpp"

namespace tamo::fw {

std::string browser_arguments(const WindowConfig& config) {
    // Only an unset value falls back to the default; a window that sets an empty string starts
    // from no arguments.
    std::string arguments = config.browser_arguments.value_or(kDefaultBrowserArguments);
    // One space between arguments, none in front of the first.
    if (!arguments.empty()) arguments += ' ';
    arguments += "--autoplay-policy=no-user-gesture-required";
    if (config.proxy) {
        const char* scheme = config.proxy->scheme == ProxyConfig::Scheme::Socks5 ? "socks5" : "http";
        arguments += std::string(" --proxy-server=") + scheme + "://" + config.proxy->host + ":" +
                     std::to_string(config.proxy->port);
    }
    return arguments;
}

}  // namespace tamo::fw
