#pragma once
// The page's reply channel. A Reply may be copied and answered from any
// thread; the first answer wins and later ones are ignored, so a handler that
// passes the invocation on (to a task, to the dispatcher) cannot answer twice.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/invocation.hpp"

namespace tamo::fw {

class Reply {
public:
    using Sink = std::function<void(const Answer&)>;
    // Carries the delivery to the thread that may touch the web view; the
    // application runs it at once on the UI thread and posts it otherwise.
    using Dispatch = std::function<void(std::function<void()>)>;

    explicit Reply(Sink sink, Dispatch dispatch = {});

    void resolve(const nlohmann::json& value) const { answer(Answer::value(value)); }
    void resolve_json_text(std::string text) const { answer(Answer::json_text(std::move(text))); }
    void resolve_bytes(const Bytes& data) const { answer(Answer::bytes(data)); }
    void reject(const std::string& text) const { answer(Answer::error(text)); }
    void answer(Answer answer) const;

    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tamo::fw
