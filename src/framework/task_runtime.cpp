/*
 * Workers share one queue under one mutex, and spawn either wakes a waiting worker or starts
 * another. On destruction they drain the queue before they leave.
 */
#include "framework/task_runtime.hpp"

#include <exception>
#include <system_error>

#include "base/firewall.hpp"

namespace tamo::fw {

TaskRuntime::~TaskRuntime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without the mutex, which the workers need to take the remaining tasks.
    for (auto& t : workers_) t.join();
}

Status TaskRuntime::spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stopping_) return fail("the task runtime is shutting down");
    queue_.push_back(std::move(task));
    // A notified worker counts as idle until it has the lock again, so the count is held against
    // the whole queue: one idle worker and two queued tasks start a new thread.
    if (idle_ >= queue_.size()) {
        lock.unlock();
        wake_.notify_one();
        return {};
    }
    try {
        workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        // The lock has been held since the push, so the last entry is still this task.
        queue_.pop_back();
        return fail(std::string("unable to start a task thread: ") + e.what());
    }
    return {};
}

std::size_t TaskRuntime::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void TaskRuntime::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and nothing left to run
        auto task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // Nothing to unwind into: a task that throws ends with its line.
        firewall("task", task);
        lock.lock();
    }
}

}  // namespace tamo::fw
