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

// Ends the process with the loop's exit code once the loop has ended (see
// end_after_loop); never returns. Every start-up failure is a fatal stop.
[[noreturn]] void run(const StartOsFactory& make_start, const OsFactory& make_os);

// What the end of the loop gives back on the UI thread: the single-instance
// claim, so that a start right after a quit becomes the running instance
// instead of handing over to a process on its way out.
void release_at_loop_end(Shell& shell);

// After the loop: release_at_loop_end, then the process ends with `code` at
// once. Running tasks (a stalled download) are not waited for.
[[noreturn]] void end_after_loop(Shell& shell, int code);

}  // namespace tamo::app
