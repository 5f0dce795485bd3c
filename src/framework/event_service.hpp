#pragma once
// The built-in "event" service: the page side of the event bus. A page
// registers a listener under one of its callback identifiers; the listener
// belongs to the invoking web view.
#include "framework/event_bus.hpp"
#include "framework/service.hpp"

namespace tamo::fw {

class EventService : public Service {
public:
    explicit EventService(EventBus& bus) : bus_(bus) {}

    // listen {event, handler} -> listener id; unlisten {event, eventId} -> null;
    // emit {event, payload}; emit_to {target, event, payload}.
    void handle(std::string_view command, const Invocation& invocation, Reply reply) override;

private:
    EventBus& bus_;
};

}  // namespace tamo::fw
