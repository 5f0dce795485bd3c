// The portable way out: std::_Exit skips destructors, atexit and
// at_quick_exit handlers. The win32 build links the system's fast-fail in its
// place (src/platform/win32/win32_fatal.cpp).
#include <cstdio>
#include <cstdlib>

#include "framework/fatal.hpp"

namespace tamo::fw {

void immediate_exit(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace tamo::fw
