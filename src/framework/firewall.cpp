#include "framework/firewall.hpp"

#include <cstdio>

namespace tamo::fw {

void report_callback_failure(const char* where, const char* what) noexcept {
    // fprintf allocates nothing, so this works when memory has run out.
    if (what != nullptr) {
        std::fprintf(stderr, "tamo: %s failed: %s\n", where, what);
    } else {
        std::fprintf(stderr, "tamo: %s failed\n", where);
    }
}

}  // namespace tamo::fw
