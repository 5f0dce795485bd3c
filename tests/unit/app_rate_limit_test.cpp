// The bound on what the page can make the shell start outside the window.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/rate_limit.hpp"

namespace tamo::app {
namespace {

using std::chrono::milliseconds;

TEST(RateLimit, AtMostCountInAnyWindow) {
    struct Case {
        const char* name;
        std::vector<int> at_ms;  // when each event is asked for
        std::vector<bool> taken;
    };
    const Case cases[] = {
        {"a burst: the first three", {0, 0, 0, 0, 0}, {true, true, true, false, false}},
        {"spread out: every one", {0, 400, 800, 1200, 1600, 2000}, {true, true, true, true, true, true}},
        {"the window slides from the oldest taken",
         {0, 100, 200, 999, 1000, 1100, 1150},
         {true, true, true, false, true, true, false}},
        {"a refused one does not count", {0, 0, 0, 500, 999, 1000}, {true, true, true, false, false, true}},
        {"a hundred in ten seconds: three a second", {}, {}},
    };
    for (const auto& c : cases) {
        RateLimit::Clock::time_point now{};
        RateLimit limit(3, std::chrono::seconds(1), [&] { return now; });
        if (c.at_ms.empty()) {
            int taken = 0;
            for (int i = 0; i < 100; ++i) {
                now = RateLimit::Clock::time_point{} + milliseconds(i * 100);
                if (limit.take()) ++taken;
            }
            EXPECT_EQ(taken, 30) << c.name;
            continue;
        }
        std::vector<bool> got;
        for (const int at : c.at_ms) {
            now = RateLimit::Clock::time_point{} + milliseconds(at);
            got.push_back(limit.take());
        }
        EXPECT_EQ(got, c.taken) << c.name;
    }
}

}  // namespace
}  // namespace tamo::app
