#pragma once
// The five services the shell registers, in this order: notification,
// single-instance, deep-link, autostart, updater. Their OS side comes from
// the backend's `Os` once the configuration exists.
#include <memory>

#include "app/config.hpp"
#include "app/os.hpp"
#include "deeplink/deep_link_state.hpp"
#include "framework/service.hpp"
#include "update/settings.hpp"

namespace tamo::app {

// Shared by the services, the hooks and the dispatcher; filled by `run`
// after the configuration is built and before the services initialise.
struct Shell {
    Config config;
    Os os;
    std::unique_ptr<deeplink::DeepLinkState> deep_links;
    std::unique_ptr<deeplink::SingleInstance> single_instance;
    update::UpdaterSettings updater;  // parsed when the updater service starts
};

std::unique_ptr<fw::Service> make_notification_service(Shell& shell);
std::unique_ptr<fw::Service> make_single_instance_service(Shell& shell);
std::unique_ptr<fw::Service> make_deep_link_service(Shell& shell);
std::unique_ptr<fw::Service> make_autostart_service(Shell& shell);
std::unique_ptr<fw::Service> make_updater_service(Shell& shell);

}  // namespace tamo::app
