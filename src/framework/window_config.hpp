#pragma once
// A window and its one web view, created under one label.
#include <cstdint>
#include <optional>
#include <string>

#include "base/url.hpp"
#include "framework/recovery_page.hpp"

namespace tamo::fw {

// A proxy the window's browser sends everything through.
struct ProxyConfig {
    enum class Scheme : std::uint8_t { Http, Socks5 };
    Scheme scheme = Scheme::Http;
    std::string host;  // a name or an address as the browser takes it
    std::uint16_t port = 0;
};

// Every field is honoured by both backends, except those that each
// backend's platform header lists at its top (gtk_platform.hpp,
// win32_platform.hpp): a field one system has no use for is read by the
// other only.
struct WindowConfig {
    std::string label;
    bool create_at_start = true;
    Url url;  // the web view's start address
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focused = true;
    bool decorations = true;
    bool skip_taskbar = false;
    bool devtools = false;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool drag_drop = true;
    // Browser command-line arguments in place of the framework's default
    // ones, and a proxy (framework/browser_arguments.hpp). Neither given:
    // the default arguments, no proxy.
    std::optional<std::string> browser_arguments{};
    std::optional<ProxyConfig> proxy{};
    // The shell's own page and its retries when the page cannot be had or
    // the engine's processes die (recovery_policy.hpp); unset: the engine's
    // own error pages, and nothing is tried again.
    std::optional<RecoveryTexts> recovery{};
};

}  // namespace tamo::fw
