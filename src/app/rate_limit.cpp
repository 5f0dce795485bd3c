#include "app/rate_limit.hpp"

#include <utility>

namespace tamo::app {

RateLimit::RateLimit(std::size_t count, Clock::duration window, Now now)
    : count_(count), window_(window), now_(std::move(now)) {}

bool RateLimit::take() {
    const auto now = now_();
    while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
    if (taken_.size() >= count_) return false;
    taken_.push_back(now);
    return true;
}

}  // namespace tamo::app
