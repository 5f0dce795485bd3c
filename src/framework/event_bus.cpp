/*
 * Registers program and page listeners under checked event names and delivers each event to both
 * kinds. Both emit calls end in deliver, which collects the matches under the mutex and then calls
 * out with the mutex released. Program listeners run first, and after them the sink gets one
 * script per web view.
 */
#include "framework/event_bus.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/ipc_channel.hpp"

namespace tamo::fw {
namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
}

Status invalid_name() {
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
}

}  // namespace

EventBus::EventBus(PageSink sink) : sink_(std::move(sink)) {}

bool EventBus::valid_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), name_char);
}

Result<std::uint32_t> EventBus::listen(std::string_view name, Listener listener) {
    if (!valid_name(name)) return std::unexpected(invalid_name().error());
    std::lock_guard lock(mutex_);
    // Program and page listeners draw from the same counter, so an id does not occur in both lists
    // until the counter wraps.
    const std::uint32_t id = next_id_++;
    listeners_.emplace(id, std::make_pair(std::string(name), std::move(listener)));
    return id;
}

void EventBus::unlisten(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

Result<std::uint32_t> EventBus::listen_page(std::string_view webview, std::string_view name,
                                            std::uint32_t handler) {
    if (!valid_name(name)) return std::unexpected(invalid_name().error());
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    page_listeners_.push_back({std::string(webview), std::string(name), id, handler});
    return id;
}

void EventBus::unlisten_page(std::string_view webview, std::string_view name, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // All three values must match, so an id quoted from another web view, or with the wrong event
    // name, removes nothing.
    std::erase_if(page_listeners_, [&](const PageListener& l) {
        return l.webview == webview && l.name == name && l.id == id;
    });
}

void EventBus::clear_page(std::string_view webview) {
    std::lock_guard lock(mutex_);
    std::erase_if(page_listeners_, [&](const PageListener& l) { return l.webview == webview; });
}

Status EventBus::emit(std::string_view name, std::string_view payload_json) {
    return deliver(nullptr, name, payload_json);
}

Status EventBus::emit_to(std::string_view webview, std::string_view name, std::string_view payload_json) {
    // deliver takes a pointer, where null stands for every web view, so the view is copied into a
    // string to point at.
    const std::string target(webview);
    return deliver(&target, name, payload_json);
}

Status EventBus::deliver(const std::string* only_webview, std::string_view name,
                         std::string_view payload_json) {
    if (!valid_name(name)) return invalid_name();

    // Copies taken under the lock; listeners run without it, so they may
    // listen, unlisten or emit themselves.
    std::vector<std::pair<std::uint32_t, Listener>> program;
    std::map<std::string, std::string> scripts;  // web view -> script
    {
        std::lock_guard lock(mutex_);
        // The map is ordered by id, so program listeners run in the order in which they were
        // registered.
        for (const auto& [id, entry] : listeners_) {
            if (entry.first == name) program.emplace_back(id, entry.second);
        }
        const std::string quoted_name = nlohmann::json(std::string(name)).dump();
        for (const auto& l : page_listeners_) {
            if (l.name != name || (only_webview && l.webview != *only_webview)) continue;
            // The payload is spliced in unparsed, which is why it must already be JSON. For name
            // "ready", id 3 and payload null this gives {"event":"ready","id":3,"payload":null}.
            const std::string event = "{\"event\":" + quoted_name + ",\"id\":" + std::to_string(l.id) +
                                      ",\"payload\":" + std::string(payload_json) + "}";
            // Several listeners in one web view share a script, their calls joined by ";" in
            // registration order.
            std::string& script = scripts[l.webview];
            if (!script.empty()) script += ";";
            script += run_callback_script(l.handler, event);
        }
    }
    // This walks the copies, so a listener removed since they were taken still gets this event.
    for (const auto& [id, listener] : program) {
        listener(Event{std::string(name), id, std::string(payload_json)});
    }
    if (sink_) {
        for (auto& [webview, script] : scripts) sink_(webview, std::move(script));
    }
    return {};
}

}  // namespace tamo::fw
