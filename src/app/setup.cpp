#include "app/setup.hpp"

#include "app/deep_link_navigation.hpp"
#include "app/tray.hpp"

namespace tamo::app {

Status setup(Shell& shell, fw::AppHandle& app) {
    // Steps 1-6: the menu items, the menu and the tray.
    if (!shell.os.autostart) return fail("launch at login is not available");
    if (auto s = create_tray(app, *shell.os.autostart, shell.os.tray_icon); !s) return s;

    // Step 7: the listener for deep links from later starts.
    const ServiceOrigin service = shell.config.service;
    auto listening = app.events().listen(deeplink::kNewUrlEvent, [app, service](const fw::Event& event) {
        navigate_on_new_url_event(app, event.payload, service);
    });
    if (!listening) return std::unexpected(listening.error());

    // Step 8: the address given at first start, if any.
    if (shell.deep_links) {
        if (auto current = shell.deep_links->current()) {
            for (const Url& url : *current) navigate_to_deep_link(app, url, service);
        }
    }
    return {};
}

}  // namespace tamo::app
