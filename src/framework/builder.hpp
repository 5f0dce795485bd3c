#pragma once
// Assembles an application: services by name in registration order, the
// hooks, and the per-process invocation key (random unless a test sets
// one).
#include <memory>
#include <optional>
#include <string>

#include "framework/app.hpp"

namespace tamo::fw {

class Builder {
public:
    Builder& service(std::string name, std::unique_ptr<Service> service);
    Builder& dispatcher(Dispatcher dispatcher);
    Builder& setup(SetupHook hook);
    Builder& on_window_event(WindowEventHook hook);
    Builder& on_navigation(NavigationHook hook);
    Builder& on_media_request(MediaHook hook);
    Builder& on_new_window(NewWindowHook hook);
    Builder& invoke_key(std::string key);

    // Creates the application and initialises the services in registration
    // order, each with its settings; the first failure is returned with its
    // text unchanged.
    // The builder is consumed: its services and hooks move into the application.
    Result<std::unique_ptr<App>> build(Platform& platform, AppSettings settings);

private:
    ServiceList services_;
    Hooks hooks_;
    std::optional<std::string> key_;
};

}  // namespace tamo::fw
