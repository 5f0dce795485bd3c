#include "platform/win32/win32_shell.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/config.hpp"
#include "app/run.hpp"
#include "assets/product_icon.hpp"
#include "deeplink/scheme_registration.hpp"
#include "framework/browser_arguments.hpp"
#include "notify/identity.hpp"
#include "platform/win32/win32_http.hpp"
#include "platform/win32/win32_instance_channel.hpp"
#include "platform/win32/win32_launcher.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_platform.hpp"
#include "platform/win32/win32_registry.hpp"
#include "platform/win32/win32_temp_entries.hpp"
#include "platform/win32/win32_theme.hpp"
#include "platform/win32/win32_toast_notifier.hpp"
#include "platform/win32/win32_winrt_abi.hpp"
#include "update/fs_temp_files.hpp"

namespace tamo::platform::win32 {
namespace {

fw::Image product_icon() {
    const auto& icon = assets::product_icon();
    return fw::Image{icon.width, icon.height, Bytes(icon.rgba.begin(), icon.rgba.end())};
}

struct InstallParts {
    update::FsTempFiles temp;
    ShellLauncher launcher;
    Win32ProcessExit exit;
    Win32SystemFolder system;
};

// The installer starts after the shell has withdrawn its icon and closed its
// window. The hand-off runs on a task thread, so the clean-up is sent to the
// UI thread and awaited there, for a while: a UI thread that does not answer
// does not keep the update from starting.
std::function<void()> cleanup_on_ui_thread(fw::Platform* platform) {
    return [platform] {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        const Status posted = platform->post([platform, done] {
            platform->shutdown();
            done->set_value();
        });
        if (posted) finished.wait_for(std::chrono::seconds(10));
    };
}

// What every window's web view shares; its browser arguments come from each
// window's definition.
WebviewOptions webview_options(const app::Config& config) {
    return WebviewOptions{config.identifier, std::string(), nullptr};
}

// What a later start needs: the mutex and the hand-over window's names,
// nothing of the shell's window, web view or tray. Hand-overs arrive in the
// hand-over window's procedure, on the UI thread, so the channel posts
// nothing.
app::StartOs make_start(const app::Config& config) {
    app::StartOs start;
    start.instance = std::make_unique<Win32InstanceChannel>(config.identifier);
    start.working_directory = current_folder();
    start.args = command_line_arguments();
    return start;
}

Result<app::Os> make_os(const app::Config& config, const std::string& program,
                        ShellContentFactory make_content) {
    // For the life of the process: the services keep referring to it.
    static Win32Registry registry;

    app::Os os;
    os.executable_path = executable_path();
    os.tray_icon = product_icon();
    const std::string exe = os.executable_path.value_or(program);

    Win32PlatformOptions options;
    options.window_icon = os.tray_icon;
    options.make_content = [make_content = std::move(make_content), webview = webview_options(config)](
                               HWND window, const fw::WindowConfig& window_config,
                               const std::vector<fw::PageScript>& scripts, fw::WebviewHost& host) {
        WebviewOptions for_window = webview;
        for_window.browser_arguments = fw::browser_arguments(window_config);
        return make_content(window, window_config, scripts, host, for_window);
    };
    auto platform = Win32Platform::create(std::move(options));
    if (!platform) return std::unexpected(platform.error());
    fw::Platform* ui = platform->get();
    os.platform = std::move(*platform);

    os.autostart = std::make_unique<autostart::RegistryAutostart>(
        registry, autostart::AutostartEntry{config.product_name, exe, {}});
    os.schemes = std::make_unique<deeplink::SchemeRegistration>(registry, config.identifier, exe);
    // Toasts under the identity tamo-tool's `toast` prints for this folder:
    // the stand-in one in a development build folder, ours elsewhere.
    const auto identity = notify::choose_identity(executable_folder().value_or(""), config.identifier);
    os.notifier = std::make_shared<Win32ToastNotifier>(identity.app_id, toast_os_major(windows_build()),
                                                       winrt_abi::system_runtime_api());
    os.http = winhttp_client_factory(config.test_ca_cert);
    os.open_in_browser = open_in_browser;

    auto parts = std::make_shared<InstallParts>();
    os.install = std::make_shared<update::InstallEnvironment>(update::InstallEnvironment{
        parts->temp, parts->launcher, parts->exit, parts->system, cleanup_on_ui_thread(ui), true});
    os.install_parts = parts;
    os.temp_entries = std::make_shared<Win32TempFolderEntries>();
    return os;
}

}  // namespace

int shell_main(ShellContentFactory make_content) {
    std::string program;
    app::run(
        [&program](const app::Config& config, app::PostToUi) -> Result<app::StartOs> {
            auto start = make_start(config);
            if (!start.args.empty()) program = start.args.front();
            return start;
        },
        [&program, &make_content](const app::Config& config) {
            return make_os(config, program, make_content);
        });
}

}  // namespace tamo::platform::win32
