/*
 * Reports a caught failure through diagnose(), leaving out the reason when what is null.
 */
#include "base/firewall.hpp"

#include "base/diagnostics.hpp"

namespace tamo {

void report_callback_failure(const char* where, const char* what) noexcept {
    if (what != nullptr) {
        diagnose({where, " failed: ", what});
    } else {
        diagnose({where, " failed"});
    }
}

}  // namespace tamo
