// The shell's start, in the order it happens:
//
//   1. the five services, registered in this order: notification,
//      single-instance, deep-link, autostart, updater (one file each,
//      <name>_service.cpp); their init runs in the same order in step 5;
//   2. the hooks: the page's own commands, setup, window events, where the
//      page may navigate;
//   3. the built-in configuration, on a thread of its own;
//   4. the single-instance claim: a later start hands over and ends here,
//      before the window system, the web engine or the tray exist;
//   5. the rest of the OS side, from the backend;
//   6. the application over the OS's platform, then its loop;
//   7. when the loop has ended: the single-instance claim goes back, and the
//      process ends at once.
//
// Services and hooks share one Shell (shell.hpp); steps 3 to 5 fill it
// before any of them runs. Every start-up failure is a fatal stop.
#include "app/run.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/bench_mark.hpp"
#include "app/config.hpp"
#include "app/deep_link_navigation.hpp"
#include "app/dispatcher.hpp"
#include "app/main_window.hpp"
#include "app/navigation.hpp"
#include "app/post_when_ready.hpp"
#include "app/services.hpp"
#include "app/shell.hpp"
#include "app/tray.hpp"
#include "deeplink/deep_link_state.hpp"
#include "framework/fatal.hpp"
#include "framework/stack_thread.hpp"

namespace tamo::app {
namespace {

// Defined below, in the order they are wired.
void later_start_arrived(Shell& shell, const fw::AppHandle& app, const deeplink::Handover& handover);
Status on_setup(Shell& shell, fw::AppHandle& app);
Config build_config_or_stop();
// After the loop: gives the single-instance claim back, then ends the process
// with `code` at once, without waiting for tasks.
[[noreturn]] void end_after_loop(Shell& shell, int code);

}  // namespace

fw::Builder assemble(Shell& shell) {
    fw::Builder builder;

    // 1. The services (services.hpp says what each one does).
    builder.service("notification", make_notification_service(shell));
    // A later start hands its arguments over and ends; in the running
    // instance they arrive at later_start_arrived.
    builder.service("single-instance", make_single_instance_service(shell, later_start_arrived));
    // Takes this start's own address from its command line.
    builder.service("deep-link", make_deep_link_service(shell));
    builder.service("autostart", make_autostart_service(shell));
    builder.service("updater", make_updater_service(shell));

    // 2. The hooks.
    // The page's own commands, the update check and install (dispatcher.cpp).
    builder.dispatcher(std::bind_front(dispatch, std::ref(shell)));
    // Once the loop runs and the window exists: the tray, the deep-link
    // listener, this start's address.
    builder.setup(std::bind_front(on_setup, std::ref(shell)));
    // Closing the main window hides it (main_window.cpp).
    builder.on_window_event(on_window_event);
    // The window stays on the service: other origins open in the browser,
    // deep links go the deep-link way (navigation.cpp).
    builder.on_navigation(std::bind_front(on_navigation, std::ref(shell)));
    builder.on_new_window(std::bind_front(on_new_window, std::ref(shell)));
    // The camera and microphone for the service's page only (navigation.cpp).
    builder.on_media_request(std::bind_front(on_media_request, std::ref(shell)));
    return builder;
}

void run(const StartOsFactory& make_start, const OsFactory& make_os) {
    bench_mark("run");
    // Live for the rest of the process: services, hooks, tasks and the
    // single-instance channel's thread refer to them.
    // The poster is made first, so that it goes last.
    static PostWhenReady to_ui;
    static Shell shell;
    fw::Builder builder = assemble(shell);

    // 3. The configuration.
    shell.config = build_config_or_stop();

    // 4. Whether another instance runs. The backend names its objects after
    // the identifier. A later start has handed over and ends with 0.
    auto start = make_start(shell.config, to_ui.poster());
    if (!start) fw::fatal_stop("failed to run Tamo: " + start.error().message);
    shell.os.instance = std::move(start->instance);
    shell.os.working_directory = std::move(start->working_directory);
    shell.os.args = std::move(start->args);
    shell.os.activation_token = std::move(start->activation_token);
    auto later = claim_single_instance(shell);
    if (!later) fw::fatal_stop("failed to run Tamo: " + later.error().message);
    if (*later) fw::immediate_exit(0);

    // 5. The rest of the OS side.
    auto os = make_os(shell.config);
    if (!os) fw::fatal_stop("failed to run Tamo: " + os.error().message);
    os->working_directory = std::move(shell.os.working_directory);
    os->args = std::move(shell.os.args);
    os->activation_token = std::move(shell.os.activation_token);
    shell.os = std::move(*os);
    to_ui.attach(*shell.os.platform);

    // 6. The application: each service's init in order, then the loop,
    // which creates the window and runs on_setup.
    auto app = builder.build(*shell.os.platform, shell.config.app_settings());
    if (!app) fw::fatal_stop("failed to run Tamo: " + app.error().message);
    bench_mark("loop");
    const int code = (*app)->run();

    // 7. The loop has closed the window and withdrawn the tray.
    end_after_loop(shell, code);
}

namespace {

void end_after_loop(Shell& shell, int code) {
    // A start right after a quit becomes the running instance instead of
    // handing over to this process on its way out.
    if (shell.single_instance) shell.single_instance->release();
    // Update tasks are never waited for: a download has no time limit, and
    // one that stalls would keep an invisible process alive, holding the
    // single instance that every later start hands over to. Unwinding would
    // also destroy the application and the shell under tasks still running,
    // so the process ends here, without destructors or exit handlers.
    fw::immediate_exit(code);
}

// A later start has handed its arguments over to this running instance (on
// the UI thread). The deep-link rule runs on them first: an address replaces
// the current list and is announced as "deep-link://new-url", whose listener
// (on_setup) navigates the main window to its page. Then the window comes
// forward, address or not. The later start's activation token goes to the
// platform first: the deep link's own showing of the window is the first to
// need it, on desktops that bring a window forward only with one.
void later_start_arrived(Shell& shell, const fw::AppHandle& app, const deeplink::Handover& handover) {
    bench_mark("handover");
    if (!handover.activation_token.empty()) (void)app.use_activation_token(handover.activation_token);
    if (shell.deep_links) shell.deep_links->handle_command_line(handover.args);
    show_main_window(app);
}

// The setup hook. A failure stops the start ("Failed to setup app: ...").
Status on_setup(Shell& shell, fw::AppHandle& app) {
    // The window exists and its first navigation has been asked for.
    bench_mark("setup");
    // The tray menu's three items, the menu, the tray (tray.cpp).
    if (!shell.os.autostart) return fail("launch at login is not available");
    if (auto s = create_tray(app, *shell.os.autostart, shell.os.tray_icon); !s) return s;

    // Deep links from later starts: every "deep-link://new-url" becomes a
    // navigation of the main window (deep_link_navigation.cpp).
    const ServiceOrigin service = shell.config.service;
    auto listening = app.events().listen(deeplink::kNewUrlEvent, [app, service](const fw::Event& event) {
        navigate_on_new_url_event(app, event.payload, service);
    });
    if (!listening) return std::unexpected(listening.error());

    // The address this start was given, if any.
    if (shell.deep_links) {
        if (auto current = shell.deep_links->current()) {
            for (const Url& url : *current) navigate_to_deep_link(app, url, service);
        }
    }
    // Later starts that handed over meanwhile, and those to come.
    if (shell.open_handovers) shell.open_handovers();
    bench_mark("setup-done");
    return {};
}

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
}  // namespace tamo::app
