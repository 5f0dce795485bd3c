#include "app/run.hpp"

#include "app/dispatcher.hpp"
#include "app/main_window.hpp"
#include "app/services.hpp"
#include "app/setup.hpp"
#include "framework/builder.hpp"
#include "framework/fatal.hpp"
#include "framework/stack_thread.hpp"

namespace tamo::app {
namespace {

constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

Config build_config_or_stop() {
    std::optional<Config> config;
    auto started = fw::run_with_stack(kConfigStack, [&config] {
        auto built = build_config();
        if (!built) fw::fatal_stop(built.error().message);
        config = std::move(*built);
    });
    if (!started) fw::fatal_stop("unable to create thread with 8MiB stack: " + started.error().message);
    return std::move(*config);
}

}  // namespace

fw::Builder assemble(Shell& shell) {
    fw::Builder builder;
    builder.service("notification", make_notification_service(shell))
        .service("single-instance", make_single_instance_service(shell))
        .service("deep-link", make_deep_link_service(shell))
        .service("autostart", make_autostart_service(shell))
        .service("updater", make_updater_service(shell));
    builder.dispatcher([&shell](fw::AppHandle& app, const fw::Invocation& invocation, const fw::Reply& reply) {
        return dispatch(shell, app, invocation, reply);
    });
    builder.setup([&shell](fw::AppHandle& app) { return setup(shell, app); });
    builder.on_window_event([](fw::AppHandle& app, const std::string& label, fw::WindowEvent& event) {
        on_window_event(app, label, event);
    });
    return builder;
}

int run(const OsFactory& make_os) {
    // Lives for the rest of the process: services, hooks and tasks refer to it.
    static Shell shell;
    fw::Builder builder = assemble(shell);

    shell.config = build_config_or_stop();

    auto os = make_os(shell.config);
    if (!os) fw::fatal_stop("failed to run Tamo: " + os.error().message);
    shell.os = std::move(*os);

    auto app = builder.build(*shell.os.platform, shell.config.app_settings());
    if (!app) fw::fatal_stop("failed to run Tamo: " + app.error().message);
    return (*app)->run();
}

}  // namespace tamo::app
