#pragma once
// The installer hand-off's OS side on Linux: packages are self-extracting
// shell archives, started by their argument vector. The Windows launcher and
// system folder only answer with clear errors.
#include <memory>

#include "update/install_env.hpp"

namespace tamo::platform::gtk {

struct LinuxInstallParts;

// The environment and the parts it refers to (keep both alive together).
std::pair<std::shared_ptr<LinuxInstallParts>, std::shared_ptr<update::InstallEnvironment>>
linux_install_environment();

}  // namespace tamo::platform::gtk
