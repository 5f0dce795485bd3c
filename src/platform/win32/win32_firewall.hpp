#pragma once
// Nothing may unwind through a window procedure or the message loop: the
// system's own frames sit between them and us. Every callback into the
// application passes through here; a failure is written to standard error
// and the loop carries on.
#include <cstdio>
#include <exception>
#include <utility>

namespace tamo::platform::win32 {

template <class F>
void firewall(const char* where, F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tamo: %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "tamo: %s: unknown failure\n", where);
    }
}

}  // namespace tamo::platform::win32
