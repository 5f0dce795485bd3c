#pragma once
// The shell's own page commands.
#include <exception>
#include <functional>
#include <string>

#include "app/shell.hpp"
#include "framework/app.hpp"

namespace tamo::app {

inline constexpr const char kCheckCommand[] = "check_native_update";
inline constexpr const char kInstallCommand[] = "install_native_update";

// Starts the matching update task, detached, and reports the command as
// handled; any other name (compared exactly) is not handled. The task
// answers the page itself when it ends.
bool dispatch(Shell& shell, fw::AppHandle& app, const fw::Invocation& invocation, const fw::Reply& reply);

// The page's answer when an update task ends in an exception: this text,
// then ": " and the exception's own text when it has one.
inline constexpr const char kTaskFailedText[] = "the update stopped on an internal error";
std::string task_failure_text(const std::exception_ptr& error);

// Starts `task` through `spawn` so that the page is answered whatever
// happens: the spawn's error when no task can be started, the
// task_failure_text when the task throws.
using Spawn = std::function<Status(std::function<void()>)>;
void start_update_task(const Spawn& spawn, std::function<void()> task, const fw::Reply& reply);

// What one update command run reads.
update::UpdateContext update_context(const Shell& shell);

}  // namespace tamo::app
