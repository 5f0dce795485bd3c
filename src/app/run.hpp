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

// Returns the loop's exit code. Every start-up failure is a fatal stop.
int run(const StartOsFactory& make_start, const OsFactory& make_os);

}  // namespace tamo::app
