/*
 * Translates page commands into calls on the event bus and answers each through the reply. The
 * arguments are checked first, and a missing or mistyped one is rejected with a text naming the
 * argument and the command. Errors from the bus, such as an invalid event name, reach the page
 * unchanged.
 */
#include "framework/event_service.hpp"

#include <cstdint>
#include <limits>
#include <string>

#include "framework/bridge.hpp"

namespace tamo::fw {
namespace {

Result<std::string> text_arg(const Invocation& inv, std::string_view command, const char* name) {
    const auto& args = inv.body.json;
    if (!inv.body.is_raw && args.is_object()) {
        auto it = args.find(name);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
    }
    return fail("invalid args `" + std::string(name) + "` for command `" + std::string(command) +
                "`: expected a string");
}

Result<std::uint32_t> id_arg(const Invocation& inv, std::string_view command, const char* name) {
    const auto& args = inv.body.json;
    if (!inv.body.is_raw && args.is_object()) {
        auto it = args.find(name);
        // Negative numbers and fractions fail the unsigned test, and the range is checked in 64
        // bits so that the cast below cannot cut the value.
        if (it != args.end() && it->is_number_unsigned() &&
            it->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
            return static_cast<std::uint32_t>(it->get<std::uint64_t>());
        }
    }
    return fail("invalid args `" + std::string(name) + "` for command `" + std::string(command) +
                "`: expected an unsigned 32-bit integer");
}

std::string payload_arg(const Invocation& inv) {
    const auto& args = inv.body.json;
    // An event without a payload is delivered with JSON null, so the bus still gets valid JSON
    // text.
    if (inv.body.is_raw || !args.is_object() || !args.contains("payload")) return "null";
    return compact_json(args["payload"]);
}

}  // namespace

void EventService::handle(std::string_view command, const Invocation& inv, Reply reply) {
    // The event is read before the command is looked at, so an unknown command without one is
    // rejected for its arguments, not as unknown.
    auto event = text_arg(inv, command, "event");
    if (!event) return reply.reject(event.error().message);

    if (command == "listen") {
        auto handler = id_arg(inv, command, "handler");
        if (!handler) return reply.reject(handler.error().message);
        // The web view's label comes from the invocation, not from the arguments, so a page
        // registers listeners only for its own web view.
        auto id = bus_.listen_page(inv.webview_label, *event, *handler);
        if (!id) return reply.reject(id.error().message);
        return reply.resolve(*id);
    }
    if (command == "unlisten") {
        auto id = id_arg(inv, command, "eventId");
        if (!id) return reply.reject(id.error().message);
        // Removing a listener that does not exist also resolves with null, so a page may repeat
        // the call.
        bus_.unlisten_page(inv.webview_label, *event, *id);
        return reply.resolve(nullptr);
    }
    if (command == "emit" || command == "emit_to") {
        Status sent;
        if (command == "emit") {
            sent = bus_.emit(*event, payload_arg(inv));
        } else {
            // The target is a web view label and limits page listeners only; program listeners of
            // the name hear the event as well.
            auto target = text_arg(inv, command, "target");
            if (!target) return reply.reject(target.error().message);
            sent = bus_.emit_to(*target, *event, payload_arg(inv));
        }
        if (!sent) return reply.reject(sent.error().message);
        return reply.resolve(nullptr);
    }
    reply.reject(command_not_found_text("plugin:event|" + std::string(command)));
}

}  // namespace tamo::fw
