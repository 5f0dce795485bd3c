// The portable way out: std::_Exit skips destructors, atexit and
// at_quick_exit handlers. A Windows build may replace this file with one that
// uses the system's fast-fail.
#include <cstdio>
#include <cstdlib>

#include "framework/fatal.hpp"

namespace tamo::fw {

void immediate_exit(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tamo::fw
