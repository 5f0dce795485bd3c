#pragma once
// What a backend hands the shell, in two steps. `run` asks for both once the
// configuration exists, because the backend names its objects after the
// application identifier:
//   1. StartOs: what a start needs to learn whether another instance runs
//      and to hand over to it. Nothing of the window system, the web engine
//      or the tray: a later start ends after this step.
//   2. Os: the platform and the OS side of every service.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autostart/autostart.hpp"
#include "deeplink/scheme_registration.hpp"
#include "deeplink/single_instance.hpp"
#include "framework/platform.hpp"
#include "notify/notifier.hpp"
#include "update/commands.hpp"
#include "update/install_env.hpp"
#include "update/leftover_folders.hpp"

namespace tamo::app {

struct Config;

// Runs a task on the UI thread once the loop runs; may be called from any
// thread, also before the platform exists (the task then waits for it).
using PostToUi = std::function<void(std::function<void()>)>;

struct StartOs {
    // Null when the OS offers none: every start then runs on its own. Made
    // with `post`: hand-overs arrive on the UI thread.
    std::unique_ptr<deeplink::InstanceChannel> instance;
    std::string working_directory;  // empty when unreadable or not valid text
    std::vector<std::string> args;  // the program path first
    // The desktop's activation token for this start (Wayland's
    // xdg-activation, X11's startup id); empty when it gave none.
    std::string activation_token{};
};

struct Os {
    std::unique_ptr<fw::Platform> platform;
    std::unique_ptr<autostart::LaunchAtLogin> autostart;
    // From StartOs; the single-instance claim takes it over.
    std::unique_ptr<deeplink::InstanceChannel> instance;
    std::unique_ptr<deeplink::SchemeRegistrar> schemes;
    std::shared_ptr<notify::Notifier> notifier;

    update::HttpClientFactory http;
    update::BufferAdvice buffer_advice;  // optional: how to hold a large package
    // The installer hand-off; it refers to parts owned by `install_parts`.
    std::shared_ptr<void> install_parts;
    std::shared_ptr<update::InstallEnvironment> install;
    // The temporary folder's entries, for sweeping away what earlier updates
    // left there; none where nothing needs it.
    std::shared_ptr<update::TempFolderEntries> temp_entries;

    Result<std::string> executable_path = fail("unknown");
    std::string working_directory;  // from StartOs
    std::vector<std::string> args;  // from StartOs
    std::string activation_token;   // from StartOs
    std::optional<fw::Image> tray_icon;
    // Opens an http(s) address in the user's default browser. Called on a
    // task thread, never with anything but an address the shell has parsed
    // and judged.
    std::function<Status(const std::string& url)> open_in_browser;
};

using StartOsFactory = std::function<Result<StartOs>(const Config& config, PostToUi post)>;
using OsFactory = std::function<Result<Os>(const Config& config)>;

}  // namespace tamo::app
