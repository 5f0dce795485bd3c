#pragma once
// At most `count` events in any `window` of time: what the page may make the
// shell do outside the window (start the user's browser) is bounded, whatever
// a script in it does in a loop.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

namespace tamo::app {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    RateLimit(std::size_t count, Clock::duration window, Now now = &Clock::now);

    // True, and counted, while fewer than `count` events lie in the window
    // that ends now; false (not counted) otherwise.
    bool take();

private:
    std::size_t count_;
    Clock::duration window_;
    Now now_;
    std::deque<Clock::time_point> taken_;
};

}  // namespace tamo::app
