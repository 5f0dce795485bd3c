/*
 * Gathers services, hooks and an optional key through chained setters, then moves them all into a
 * new App. Names are not checked when they are added but in build, so a bad one surfaces there as
 * an error result. Because build moves the members out, a builder serves for one build.
 */
#include "framework/builder.hpp"

#include "framework/invoke_key.hpp"
#include "framework/names.hpp"

namespace tamo::fw {
namespace {

Status check_name(const ServiceList& services, const std::string& name) {
    // The bridge cuts "service|command" at the first bar, so a name holding one could not be
    // looked up.
    if (name.empty() || name.find('|') != std::string::npos)
        return fail("invalid service name \"" + name + "\"");
    if (name == names::kEventService || name == names::kChannelService) {
        return fail("service name \"" + name + "\" is reserved");
    }
    for (const auto& [n, s] : services) {
        if (n == name) return fail("service \"" + name + "\" is registered twice");
    }
    return {};
}

}  // namespace

Builder& Builder::service(std::string name, std::unique_ptr<Service> service) {
    services_.emplace_back(std::move(name), std::move(service));
    return *this;
}

Builder& Builder::dispatcher(Dispatcher dispatcher) {
    hooks_.dispatcher = std::move(dispatcher);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    hooks_.setup = std::move(hook);
    return *this;
}

Builder& Builder::on_navigation(NavigationHook hook) {
    hooks_.navigation = std::move(hook);
    return *this;
}

Builder& Builder::on_media_request(MediaHook hook) {
    hooks_.media = std::move(hook);
    return *this;
}

Builder& Builder::on_new_window(NewWindowHook hook) {
    hooks_.new_window = std::move(hook);
    return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
    hooks_.window_event = std::move(hook);
    return *this;
}

Builder& Builder::invoke_key(std::string key) {
    key_ = std::move(key);
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(Platform& platform, AppSettings settings) {
    ServiceList checked;
    // Each name is compared with those accepted before it: with "a", "b", "a" the third entry
    // fails as registered twice. The vector keeps registration order.
    for (auto& [name, service] : services_) {
        if (auto st = check_name(checked, name); !st) return std::unexpected(st.error());
        if (!service) return fail("service \"" + name + "\" is null");
        checked.emplace_back(std::move(name), std::move(service));
    }
    // A key set through invoke_key is used as it stands; failing to generate one stops the build
    // before an App exists.
    if (!key_) {
        auto key = generate_invoke_key();
        if (!key) return fail("cannot make the invocation key: " + key.error().message);
        key_ = std::move(*key);
    }
    std::unique_ptr<App> app(
        new App(platform, std::move(settings), std::move(*key_), std::move(checked), std::move(hooks_)));
    // On failure the unique_ptr destroys the new App as this returns, so the caller gets the error
    // alone.
    if (auto st = app->init_services(); !st) return std::unexpected(st.error());
    return app;
}

}  // namespace tamo::fw
