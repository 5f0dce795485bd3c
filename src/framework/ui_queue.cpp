/*
 * Posts append under the mutex and ask for a wake-up if none is pending; run_pending takes the
 * whole queue and runs it unlocked.
 */
#include "framework/ui_queue.hpp"

#include <algorithm>
#include <utility>

#include "base/firewall.hpp"

namespace tamo::fw {

UiQueue::UiQueue(std::function<bool()> wake) : wake_(std::move(wake)) {}

Status UiQueue::post(std::function<void()> task) {
    std::uint64_t seq = 0;
    bool need_wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return fail("the event loop has ended");
        seq = next_seq_++;
        items_.push_back(Item{seq, std::move(task)});
        // One wake-up per batch: the loop drains everything queued when it runs.
        need_wake = !wake_pending_;
        wake_pending_ = true;
    }
    // Called without the lock, so a wake that leads straight into run_pending does not deadlock.
    // An empty `wake_` counts as success.
    if (!need_wake || !wake_ || wake_()) return {};

    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    // Other threads may have posted in the meantime, so the task is found by its number, not taken
    // from the back.
    std::erase_if(items_, [seq](const Item& i) { return i.seq == seq; });
    return fail("the event loop cannot be woken");
}

std::size_t UiQueue::run_pending() {
    std::deque<Item> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(items_);
        wake_pending_ = false;
    }
    // One task's failure must not end the loop.
    for (auto& item : batch) firewall("UI task", item.task);
    return batch.size();
}

void UiQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

}  // namespace tamo::fw
