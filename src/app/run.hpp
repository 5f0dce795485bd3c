#pragma once
// The shell's start (run.cpp reads top to bottom in its order): the five
// services, the hooks, the configuration built on its own thread, the
// single-instance claim (a later start ends there), the rest of the OS side
// from the backend, then the event loop.
#include "app/os.hpp"
#include "framework/builder.hpp"

namespace tamo::app {

struct Shell;

// The builder with the five services in their order and the three hooks,
// all referring to `shell`.
fw::Builder assemble(Shell& shell);

// Ends the process with the loop's exit code once the loop has ended, after
// giving the single-instance claim back and without waiting for running
// tasks (a stalled download); never returns. Every start-up failure is a
// fatal stop.
[[noreturn]] void run(const StartOsFactory& make_start, const OsFactory& make_os);

}  // namespace tamo::app
