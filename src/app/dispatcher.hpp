#pragma once
// The shell's own page commands.
#include "app/shell.hpp"
#include "framework/app.hpp"

namespace tamo::app {

inline constexpr const char kCheckCommand[] = "check_native_update";
inline constexpr const char kInstallCommand[] = "install_native_update";

// Starts the matching update task, detached, and reports the command as
// handled; any other name (compared exactly) is not handled. The task
// answers the page itself when it ends.
bool dispatch(Shell& shell, fw::AppHandle& app, const fw::Invocation& invocation, const fw::Reply& reply);

// What one update command run reads.
update::UpdateContext update_context(const Shell& shell);

}  // namespace tamo::app
