#pragma once
// Timestamped marks for bench/measure, which reads them from standard error
// to time what happens inside the running shell (for instance from a later
// start's arrival to the navigation it asks for). Compiled in only when
// TAMO_BENCH_TRACE is on (the preset gtk-bench); in every other build a mark
// is nothing, and the shell writes no log of its own.
#if defined(TAMO_BENCH_TRACE)
#include <chrono>
#include <cstdio>
#endif

namespace tamo::app {

// "tamo-bench <what> <ns>" on standard error; <ns> is the monotonic clock
// (steady_clock is CLOCK_MONOTONIC here, the clock of Python's
// time.monotonic()).
inline void bench_mark([[maybe_unused]] const char* what) {
#if defined(TAMO_BENCH_TRACE)
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::fprintf(stderr, "tamo-bench %s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stderr);
#endif
}

}  // namespace tamo::app
