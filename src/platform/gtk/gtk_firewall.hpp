#pragma once
// Every GTK, WebKit and D-Bus callback of the backend runs its body through
// firewall(): an exception never crosses into C. A failure is reported on
// standard error under the callback's name and the callback returns its
// neutral value.
#include <exception>
#include <utility>

namespace tamo::platform::gtk {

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

}  // namespace tamo::platform::gtk
