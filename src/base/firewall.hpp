#pragma once
// Nothing may unwind from our code into a caller that is not ours: a GTK or
// WebKit signal, a window procedure, a WebView2 handler, a D-Bus filter, a
// thread of our own. Every such entry runs its body through firewall(): a
// failure is written to standard error under the entry's name
// (base/diagnostics.hpp) and the entry returns its neutral value. It sits in
// the base layer so that every target taking OS callbacks can use it, the OS
// services' as well as the framework's platform.
#include <exception>
#include <utility>

namespace tamo {

// "tamo: <where> failed: <what>" on standard error; allocates nothing.
void report_callback_failure(const char* where, const char* what) noexcept;

template <class F>
void firewall(const char* where, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        report_callback_failure(where, e.what());
    } catch (...) {
        report_callback_failure(where, nullptr);
    }
}

template <class R, class F>
R firewall(const char* where, R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        report_callback_failure(where, e.what());
    } catch (...) {
        report_callback_failure(where, nullptr);
    }
    return fallback;
}

}  // namespace tamo
