#pragma once
// The one queue through which work reaches the UI thread. A backend gives it
// a wake-up (a message to its message-only window, a GLib idle source) and
// calls run_pending() on the UI thread when woken.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "base/result.hpp"

namespace tamo::fw {

class UiQueue {
public:
    // `wake` asks the loop to call run_pending() soon; it runs on the posting
    // thread and returns false when the loop cannot be reached.
    explicit UiQueue(std::function<bool()> wake);

    // Thread-safe. Fails when the queue is closed or the loop cannot be woken;
    // the task is then not run.
    Status post(std::function<void()> task);

    // UI thread: runs the tasks queued so far, in order; tasks they post run
    // on the next call. Returns how many ran.
    std::size_t run_pending();

    // No more posts are accepted (the loop is ending).
    void close();

private:
    struct Item {
        std::uint64_t seq;
        std::function<void()> task;
    };
    std::function<bool()> wake_;
    std::mutex mutex_;
    std::deque<Item> items_;
    std::uint64_t next_seq_ = 0;
    bool wake_pending_ = false;
    bool closed_ = false;
};

}  // namespace tamo::fw
