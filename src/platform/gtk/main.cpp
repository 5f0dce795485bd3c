// The launcher, `tamo` on Linux. A start with a running instance only hands
// its arguments over and ends, and it should cost next to nothing: so this
// program links the single-instance channel and nothing of the window
// system or the web engine. Every other start loads the shell module
// (lib/tamo/libtamo-shell.so beside bin/) and runs it, and the shell then
// claims the running-instance role itself: a start that comes between our
// look and its claim is settled there, the usual way.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "deeplink/single_instance.hpp"
#include "framework/fatal.hpp"
#include "platform/gtk/gtk_activation_env.hpp"
#include "platform/gtk/gtk_runtime_dir.hpp"
#include "platform/gtk/gtk_socket_instance_channel.hpp"
#include "platform/gtk/gtk_working_directory.hpp"
#include "tamo/build_config.hpp"

namespace {

namespace gtk = tamo::platform::gtk;

// True when a running instance took the hand-over, with this start's
// activation token: the running window comes forward with it. A start that
// goes on into the shell leaves the token where the shell takes it. Any failure here is left
// to the shell, which meets it again on its own claim and reports it.
bool handed_over(const std::vector<std::string>& args) {
    auto socket = gtk::instance_socket_path(tamo::build::kIdentifier);
    if (!socket) return false;
    tamo::deeplink::SingleInstance instance(std::make_unique<gtk::SocketInstanceChannel>(*socket, nullptr),
                                            nullptr);
    auto handed = instance.hand_over_if_running(gtk::working_directory(), args,
                                                gtk::activation_token_from_environment());
    return handed && *handed;
}

// <folder of this program>/../lib/tamo/libtamo-shell.so: bin/ and lib/ side
// by side, in the build folder as in an installed package.
std::filesystem::path shell_module_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = "/usr/bin/tamo";
    return exe.parent_path().parent_path() / "lib" / "tamo" / "libtamo-shell.so";
}

std::string dl_error() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "no reason given";
}

int run_shell(int argc, char** argv) {
    const auto path = shell_module_path();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) tamo::fw::fatal_stop("failed to run Tamo: cannot load the shell: " + dl_error());
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "tamo_shell_main"));
    if (!entry) tamo::fw::fatal_stop("failed to run Tamo: the shell has no entry: " + dl_error());
    return entry(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (handed_over(std::vector<std::string>(argv, argv + argc))) return 0;
    return run_shell(argc, argv);
}
