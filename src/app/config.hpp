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
#include "framework/app_settings.hpp"
#include "framework/window_config.hpp"

namespace tamo::app {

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
    std::vector<fw::WindowConfig> windows;
    Capability capability;
    bool global_api = true;  // the page interface as a global object

    // Each service's own settings, by registration name ("deep-link",
    // "updater"), in the JSON shape the service reads.
    nlohmann::json services;

    // Development builds only: one extra trusted certificate (PEM path).
    std::string test_ca_cert;

    const fw::WindowConfig* window(std::string_view label) const;

    // The origin's ASCII serialisation, "https://host[:port]".
    std::string service_origin() const;
    // What the framework takes: windows, the access table, the services'
    // settings, the origins the IPC protocol answers.
    fw::AppSettings app_settings() const;
};

// Builds the configuration, parsing its two addresses and the version. These
// are fixed texts, so a failure is a broken build; the caller makes it fatal.
Result<Config> build_config();

inline constexpr const char kMainLabel[] = "main";

}  // namespace tamo::app
