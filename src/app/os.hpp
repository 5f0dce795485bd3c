#pragma once
// What a backend hands the shell: the platform and the OS side of every
// service. `run` asks for it once the configuration exists, because the
// backend names its objects after the application identifier.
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

namespace tamo::app {

struct Config;

struct Os {
    std::unique_ptr<fw::Platform> platform;
    std::unique_ptr<autostart::LaunchAtLogin> autostart;
    // Built with the platform's post(): hand-overs arrive on the UI thread.
    std::unique_ptr<deeplink::InstanceChannel> instance;
    std::unique_ptr<deeplink::SchemeRegistrar> schemes;
    std::shared_ptr<notify::Notifier> notifier;

    update::HttpClientFactory http;
    update::BufferAdvice buffer_advice;  // optional: how to hold a large package
    // The installer hand-off; it refers to parts owned by `install_parts`.
    std::shared_ptr<void> install_parts;
    std::shared_ptr<update::InstallEnvironment> install;

    Result<std::string> executable_path = fail("unknown");
    std::string working_directory;  // empty when unreadable or not valid text
    std::vector<std::string> args;  // the program path first
    std::optional<fw::Image> tray_icon;
    // Opens an http(s) address in the user's default browser. Called on a
    // task thread, never with anything but an address the shell has parsed
    // and judged.
    std::function<Status(const std::string& url)> open_in_browser;
};

using OsFactory = std::function<Result<Os>(const Config& config)>;

}  // namespace tamo::app
