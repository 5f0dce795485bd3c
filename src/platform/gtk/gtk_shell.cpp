// The shell on Linux: the GTK platform and the Linux OS services, handed to
// the portable assembly.
#include "platform/gtk/gtk_shell.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "app/run.hpp"
#include "assets/product_icon.hpp"
#include "platform/gtk/gtk_activation_env.hpp"
#include "platform/gtk/gtk_browser.hpp"
#include "platform/gtk/gtk_desktop_scheme_handler.hpp"
#include "platform/gtk/gtk_http_curl.hpp"
#include "platform/gtk/gtk_libnotify_notifier.hpp"
#include "platform/gtk/gtk_linux_install_env.hpp"
#include "platform/gtk/gtk_memory_advice.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_runtime_dir.hpp"
#include "platform/gtk/gtk_socket_instance_channel.hpp"
#include "platform/gtk/gtk_temp_entries.hpp"
#include "platform/gtk/gtk_working_directory.hpp"
#include "platform/gtk/gtk_xdg_autostart.hpp"
#include "platform/gtk/gtk_xdg_dirs.hpp"

namespace tamo::platform::gtk {
namespace {

// The pixels are copied, so the image owns its bytes apart from the asset's storage.
fw::Image product_icon() {
    const auto& icon = assets::product_icon();
    return fw::Image{icon.width, icon.height, Bytes(icon.rgba.begin(), icon.rgba.end())};
}

// The kernel's link names the running binary however the command line spelled it. With the
// error_code overload a failed read becomes a Result instead of an exception.
Result<std::string> executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    return path.string();
}

// What a later start needs: no display, no engine. The socket's receiver
// posts hand-overs to the UI thread.
Result<app::StartOs> make_start(const app::Config& config, std::vector<std::string> args, std::string token,
                                app::PostToUi post) {
    // Resolved before anything is built, so an unusable identifier or folder ends the start with
    // nothing to undo.
    auto socket = instance_socket_path(config.identifier);
    if (!socket) return std::unexpected(socket.error());
    app::StartOs start;
    // Building the channel only stores its paths and callback; the lock file and the socket are
    // first touched by claim().
    start.instance = std::make_unique<SocketInstanceChannel>(*socket, std::move(post));
    start.working_directory = working_directory();
    start.args = std::move(args);
    start.activation_token = std::move(token);
    return start;
}

// A platform, config folder or data folder that cannot be had ends the assembly with its error. An
// unknown executable path does not: it travels on inside `os.executable_path`.
Result<app::Os> make_os(const app::Config& config, const std::string& program, const std::string& token) {
    app::Os os;
    os.executable_path = executable_path();
    os.tray_icon = product_icon();
    // The autostart entry and the scheme handler both need a command to write down, so the program
    // name from the command line stands in when the link could not be read.
    const std::string exe = os.executable_path.value_or(program);

    GtkPlatformOptions options;
    options.identifier = config.identifier;
    options.extra_ca_cert = config.test_ca_cert;
    options.window_icon = os.tray_icon;
    options.activation_token = token;
    auto gtk = GtkPlatform::create(std::move(options));
    if (!gtk) return std::unexpected(gtk.error());
    // Read before the owner is moved into `os`: the move leaves `gtk` empty, but the object stays
    // at the same address, so the browser callback below can keep this pointer.
    GtkPlatform* platform = gtk->get();  // lives as long as the process
    os.platform = std::move(*gtk);

    auto config_home = gtk::config_home();
    if (!config_home) return std::unexpected(config_home.error());
    os.autostart = std::make_unique<XdgAutostart>(*config_home, config.identifier,
                                                  autostart::AutostartEntry{config.product_name, exe, {}});

    auto data_home = gtk::data_home();
    if (!data_home) return std::unexpected(data_home.error());
    os.schemes = std::make_unique<DesktopSchemeHandler>(*data_home, data_dirs(), config.identifier,
                                                        config.product_name, exe);

    os.notifier = std::make_shared<LibnotifyNotifier>(config.product_name, config.identifier);
    os.http = curl_client_factory(config.test_ca_cert);
    os.buffer_advice = advise_huge_pages;
    // The launch itself on the UI thread, through the display's launch
    // context: the browser comes forward with the token it gives.
    os.open_in_browser = [platform](const std::string& url) -> Status {
        // Checked on the caller's thread, so a bad address comes back as this call's status. After
        // that, success only means the launch was queued, as its own result is dropped. The
        // address is captured by value because the task outlives the reference.
        if (auto valid = check_web_address(url); !valid) return valid;
        return platform->post([url] { (void)open_in_browser(url); });
    };
    auto [parts, env] = linux_install_environment();
    os.install_parts = parts;
    os.install = env;
    os.temp_entries = std::make_shared<LinuxTempFolderEntries>();
    return os;
}

}  // namespace

int shell_main(std::vector<std::string> args) {
    // Copied out first, because the start callback below moves `args` away and the OS callback
    // still needs the name. An empty command line gives an empty name, where front() would be
    // undefined.
    const std::string program = args.empty() ? std::string() : args.front();
    // Once, before anything starts a program: a hand-over carries it, or
    // the first window comes forward with it.
    const std::string token = take_activation_token_from_environment();
    // Both callbacks hold references to locals of this function, which stay valid because app::run
    // does not return. The first one gives `args` away, so it can serve only one call.
    app::run([&args, &token](const app::Config& config,
                             app::PostToUi post) { return make_start(config, std::move(args), token, post); },
             [&program, &token](const app::Config& config) { return make_os(config, program, token); });
}

}  // namespace tamo::platform::gtk
