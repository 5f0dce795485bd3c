/*
 * Hands a single answer to the sink, directly or through the dispatcher, with all copies of a
 * Reply sharing one state and so one flag.
 */
#include "framework/reply.hpp"

#include <atomic>
#include <utility>

namespace tamo::fw {

struct Reply::State {
    Sink sink;
    Dispatch dispatch;
    std::atomic<bool> done{false};
};

Reply::Reply(Sink sink, Dispatch dispatch) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
    state_->dispatch = std::move(dispatch);
}

void Reply::answer(Answer answer) const {
    // The exchange tests and sets in one step, so of two racing calls just one sees false. A
    // missing sink still uses up the answer.
    if (state_->done.exchange(true)) return;
    if (!state_->sink) return;
    if (!state_->dispatch) {
        state_->sink(answer);
        return;
    }
    // The state keeps the sink alive until the delivery has run.
    state_->dispatch([state = state_, a = std::move(answer)] { state->sink(a); });
}

bool Reply::answered() const {
    return state_->done.load();
}

}  // namespace tamo::fw
