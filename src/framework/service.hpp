#pragma once
// A service registered with the application under a name; the page reaches
// its commands as "plugin:<name>|<command>".
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "framework/invocation.hpp"
#include "framework/reply.hpp"

namespace tamo::fw {

class AppHandle;

class Service {
public:
    virtual ~Service() = default;

    // Called once while the application is built, in registration order,
    // with the service's settings from the configuration (null when it has
    // none). An error stops the build.
    virtual Status init(AppHandle& /*app*/, const nlohmann::json& /*settings*/) { return {}; }

    // One granted command (the part after '|'). Called on the UI thread;
    // answer through `reply` now or later, from any thread.
    virtual void handle(std::string_view command, const Invocation& invocation, Reply reply) = 0;

    // A page script template installed into every web view after the
    // framework's own scripts, in registration order. Empty for none.
    virtual std::string_view page_script() const { return {}; }
};

}  // namespace tamo::fw
