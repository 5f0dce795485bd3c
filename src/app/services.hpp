#pragma once
// The five services the shell registers, in this order (run.cpp): notification,
// single-instance, deep-link, autostart, updater. One file each,
// <name>_service.cpp. Their OS side comes from the backend's `Os` once the
// configuration exists, so they read `shell` only from their init on.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/shell.hpp"
#include "framework/app.hpp"
#include "framework/service.hpp"

namespace tamo::app {

// What the running instance does with a later start's arguments (program
// path first), on the UI thread.
using LaterStartArrived = void (*)(Shell& shell, const fw::AppHandle& app,
                                   const deeplink::Handover& handover);

// The page's notifications: permission is always granted, each toast is
// shown on a task through `os.notifier`.
std::unique_ptr<fw::Service> make_notification_service(Shell& shell);
// Claims the running-instance role through `shell.os.instance` (taken over)
// unless that has been done already. Answers true for a later start, which
// has handed its working folder and arguments over and must end with 0. In
// the running instance every hand-over reaches the service's
// `later_start_arrived` once the service has started.
Result<bool> claim_single_instance(Shell& shell);
// Claims (see above) if the shell has not yet; a later start ends with 0
// inside its init.
std::unique_ptr<fw::Service> make_single_instance_service(Shell& shell,
                                                          LaterStartArrived later_start_arrived);
// The deep-link state (schemes from the settings, this start's address) and
// the page's scheme-registration commands, through `os.schemes`.
std::unique_ptr<fw::Service> make_deep_link_service(Shell& shell);
// Launch at login for the page's commands, through `os.autostart`.
std::unique_ptr<fw::Service> make_autostart_service(Shell& shell);
// Parses and checks the update settings; the page runs updates through the
// shell's own two commands (dispatcher.hpp), not through this service.
std::unique_ptr<fw::Service> make_updater_service(Shell& shell);

}  // namespace tamo::app
