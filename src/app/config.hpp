#pragma once
// The shell's built-in configuration. Built once at start-up, read-only after.
// There is no configuration file, option or environment variable: every value
// here is a compile-time constant (development builds may override the service
// origin, the update key and one trusted test certificate at configure time).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/origin.hpp"
#include "base/result.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "base/url_pattern.hpp"

namespace tamo::app {

struct WindowConfig {
    std::string label;
    bool create_at_start = true;
    Url url;  // start address: the service root "/"
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focused = true;
    bool decorations = true;
    bool shadow = true;
    bool skip_taskbar = false;
    bool devtools = false;
    bool incognito = false;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool drag_drop = true;
};

struct Capability {
    std::string identifier;
    UrlPattern remote_pattern;  // "https://" + host + "/*"
};

struct Config {
    std::string product_name;
    SemVer version;
    std::string identifier;
    std::string description;
    std::string package_name;
    std::string authors;

    ServiceOrigin service;
    std::vector<WindowConfig> windows;
    Capability capability;
    bool global_api = true;  // the page interface as a global object

    // Each service's own settings, by registration name ("deep-link",
    // "updater"), in the JSON shape the service reads.
    nlohmann::json services;

    // Development builds only: one extra trusted certificate (PEM path).
    std::string test_ca_cert;

    const WindowConfig* window(std::string_view label) const;
};

// Builds the configuration, parsing its two addresses and the version. These
// are fixed texts, so a failure is a broken build; the caller makes it fatal.
Result<Config> build_config();

inline constexpr const char kMainLabel[] = "main";

}  // namespace tamo::app
