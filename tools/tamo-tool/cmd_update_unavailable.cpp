// The update subcommands in a build without the update pipeline (a win32
// build without the cross-built libsodium and libzip).
#include <iostream>

#include "commands.hpp"

namespace tamo::tool {
namespace {

int unavailable() {
    std::cerr << "tamo-tool: this build has no update pipeline (libsodium and libzip were not found)\n";
    return 1;
}

}  // namespace

int cmd_verify(const Argv&) {
    return unavailable();
}
int cmd_check(const Argv&) {
    return unavailable();
}
int cmd_fetch_update(const Argv&) {
    return unavailable();
}
int cmd_installer_params(const Argv&) {
    return unavailable();
}

}  // namespace tamo::tool
