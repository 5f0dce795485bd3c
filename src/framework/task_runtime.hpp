#pragma once
// Detached tasks on worker threads. A worker is started whenever no idle one
// is waiting, so a long task (a download) never holds up a short one (a
// toast). Destroying the runtime refuses new tasks and waits until every
// spawned task has run.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace tamo::fw {

class TaskRuntime {
public:
    TaskRuntime() = default;
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Fails when the runtime is shutting down or no thread can be started.
    // A task that throws ends quietly; tasks answer the page themselves.
    Status spawn(std::function<void()> task);

    std::size_t worker_count() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace tamo::fw
