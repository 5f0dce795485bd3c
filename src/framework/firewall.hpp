#pragma once
// Nothing may unwind from our code into a caller that is not ours: a GTK or
// WebKit signal, a window procedure, a WebView2 handler, a D-Bus filter.
// Every such entry runs its body through firewall(): a failure is written to
// standard error under the entry's name and the entry returns its neutral
// value.
#include <exception>
#include <utility>

namespace tamo::fw {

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

}  // namespace tamo::fw
