#pragma once
// Ending the process from a failure that leaves nothing worth saving.
#include <string_view>

namespace tamo::fw {

// The status a fatal stop ends the process with. Where the system has no
// fast-fail of its own it is 7 (the fast-fail code for a fatal application
// exit); on Windows it is the system's fast-fail status. Defined beside
// fatal_stop by the backend's implementation (cmake/BackendParts.cmake).
extern const int kFatalExitStatus;

// Writes `message` and a newline to standard error, then ends the process at
// once: nothing is unwound, no exit handler runs, no other thread runs on.
[[noreturn]] void fatal_stop(std::string_view message);

// Ends the process with `status` without clean-up. Backends with a fast-fail
// facility (Windows) define it, with fatal_stop, their own way.
[[noreturn]] void immediate_exit(int status);

}  // namespace tamo::fw
