#pragma once
// What the framework needs from the program's configuration.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access_policy.hpp"
#include "framework/window_config.hpp"

namespace tamo::fw {

struct AppSettings {
    std::vector<WindowConfig> windows;
    AccessTable access;
    // ASCII-serialised origins that the IPC protocol names in its CORS
    // answers (the service origin, "https://host").
    std::vector<std::string> ipc_origins;
    // Each service's settings by registration name.
    nlohmann::json services = nlohmann::json::object();
    bool global_api = true;  // install the page API object
};

}  // namespace tamo::fw
