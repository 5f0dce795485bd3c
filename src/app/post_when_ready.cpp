#include "app/post_when_ready.hpp"

#include <utility>

namespace tamo::app {

PostToUi PostWhenReady::poster() {
    return [this](std::function<void()> task) { post(std::move(task)); };
}

void PostWhenReady::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (platform_ == nullptr) {
        waiting_.push_back(std::move(task));
        return;
    }
    (void)platform_->post(std::move(task));
}

void PostWhenReady::attach(fw::Platform& platform) {
    std::lock_guard lock(mutex_);
    platform_ = &platform;
    for (auto& task : waiting_) (void)platform.post(std::move(task));
    waiting_.clear();
}

}  // namespace tamo::app
