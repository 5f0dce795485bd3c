#pragma once
// The last step of an update: the verified package goes to a fresh temporary
// folder, its installer is started, and the process ends.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "update/check.hpp"
#include "update/install_env.hpp"

namespace tamo::update {

// How the process ends when the clean-up before exit has run but the
// installer could not be started.
inline constexpr int kInstallerNotStartedStatus = 1;

// Does not come back when it succeeds (the process ends with status 0), except
// with a stand-in ProcessExit, when it gives success. Failures: "invalid
// updater binary format", "binary for the current target not found in the
// archive", the archive reader's message, the temporary files' or the
// launcher's OS error. Once the temporary folder exists, every failure
// removes it again, an exception too. A failure after the clean-up before
// exit (the launch) ends the process with kInstallerNotStartedStatus; only a
// stand-in exit returns the error.
Status install_update(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                      InstallEnvironment& env);

// The first name whose extension is exactly "exe" or "msi", in listing order.
// The extension is what follows the last "." of a name that is not only a
// leading dot (".exe" has none).
std::optional<std::string> pick_installer(const std::vector<std::string>& names);

}  // namespace tamo::update
