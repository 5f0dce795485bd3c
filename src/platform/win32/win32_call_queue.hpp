#pragma once
// Calls made on a web view before it exists. WebView2 makes the web view
// asynchronously, so the window's content is handed out at once and what
// the application asks of it meanwhile (navigate, run a script, resize,
// focus, show or hide) is kept here and replayed, in the order it was asked,
// once the web view is ready. UI thread only.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace tamo::platform::win32 {

class CallQueue {
public:
    enum class State { Waiting, Open, Failed };

    State state() const { return state_; }
    std::size_t waiting() const { return kept_.size(); }

    // Open: runs `call` now. Waiting: keeps it. Failed: drops it.
    void call(std::function<void()> call) {
        if (state_ == State::Open) {
            call();
        } else if (state_ == State::Waiting) {
            kept_.push_back(std::move(call));
        }
    }

    // Runs what was kept, in order, then runs calls as they come. A call made
    // while the kept ones run goes after them, still in order.
    void open() {
        if (state_ != State::Waiting) return;
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            auto next = std::move(kept_[i]);
            next();
        }
        kept_.clear();
        state_ = State::Open;
    }

    // The web view is being made again (also after an attempt that
    // failed): calls are kept once more until it is ready.
    void reopen() { state_ = State::Waiting; }

    // The web view will never exist: what was kept is dropped, and so is
    // every later call.
    void fail() {
        if (state_ != State::Waiting) return;
        kept_.clear();
        state_ = State::Failed;
    }

private:
    State state_ = State::Waiting;
    std::vector<std::function<void()>> kept_;
};

}  // namespace tamo::platform::win32
