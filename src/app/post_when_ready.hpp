#pragma once
// Posting to the UI thread before the platform exists. The single-instance
// channel is made, and may receive a hand-over, before the window system is
// touched; what it posts meanwhile waits here and goes to the platform's
// loop once the platform is attached.
#include <functional>
#include <mutex>
#include <vector>

#include "app/os.hpp"
#include "framework/platform.hpp"

namespace tamo::app {

class PostWhenReady {
public:
    // Refers to this object, which must outlive every caller.
    PostToUi poster();
    // Posts what waited, in order, and from now on posts at once. A post
    // the platform refuses (its loop has ended) is dropped.
    void attach(fw::Platform& platform);

private:
    void post(std::function<void()> task);

    std::mutex mutex_;
    fw::Platform* platform_ = nullptr;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace tamo::app
