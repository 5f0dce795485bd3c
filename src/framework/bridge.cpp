/*
 * Checks each page invocation and routes it to the code that answers it. The key is compared
 * first, then the access table is asked, and only then does the command's prefix choose between
 * the program's dispatcher and a registered service. A wrong key ends in silence, while later
 * refusals go back through the reply. The const handle path changes no member.
 */
#include "framework/bridge.hpp"

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "base/diagnostics.hpp"
#include "framework/invoke_key.hpp"

namespace tamo::fw {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Handlers are an exception firewall: a throw becomes the page's error.
template <class F>
void guarded(const Reply& reply, F&& f) {
    // Catching here turns a throw from a handler into a rejection, so it does not unwind into the
    // caller of handle.
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        reply.reject(e.what());
    } catch (...) {
        reply.reject("unknown error");
    }
}

// The "event" argument, for grants limited to some events.
std::optional<std::string_view> named_event(const Invocation& invocation) {
    const auto& args = invocation.body.json;
    // No usable name gives nullopt, not an error; the access check then decides without an event.
    // The returned view points into the invocation's JSON, so the invocation must outlive it.
    if (invocation.body.is_raw || !args.is_object()) return std::nullopt;
    auto it = args.find("event");
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return std::string_view(it->get_ref<const std::string&>());
}

}  // namespace

Bridge::Bridge(std::string key, AccessTable table, ServiceLookup services, Dispatcher dispatcher, Warn warn)
    : key_(std::move(key)),
      table_(std::move(table)),
      services_(std::move(services)),
      dispatcher_(std::move(dispatcher)),
      warn_(warn ? std::move(warn) : Warn([](std::string_view line) { diagnose({line}); })) {}

Bridge::Outcome Bridge::handle(const Invocation& invocation, const Reply& reply) const {
    if (!same_key(key_, invocation.key)) {
        // Neither key goes into the line: the expected one is the secret, and
        // the received one is page text that may hold it.
        warn_("dropped an invocation that did not carry this process's invocation key");
        return Outcome::Dropped;
    }
    const AccessRequest request{invocation.command, invocation.page_url, invocation.window_label,
                                invocation.webview_label, named_event(invocation)};
    if (auto refusal = access_refusal(table_, request)) {
        reply.reject(*refusal);
        return Outcome::Passed;
    }
    if (invocation.command.starts_with(kPluginPrefix)) {
        dispatch_service(invocation, reply);
    } else {
        dispatch_own(invocation, reply);
    }
    return Outcome::Passed;
}

void Bridge::dispatch_own(const Invocation& invocation, const Reply& reply) const {
    guarded(reply, [&] {
        // An empty dispatcher counts as not handled, so each own command is then answered as not
        // found.
        const bool handled = dispatcher_ && dispatcher_(invocation, reply);
        if (!handled) reply.reject(command_not_found_text(invocation.command));
    });
}

void Bridge::dispatch_service(const Invocation& invocation, const Reply& reply) const {
    const std::string_view rest = std::string_view(invocation.command).substr(kPluginPrefix.size());
    const std::size_t bar = rest.find('|');
    // For "plugin:event|listen" rest is "event|listen" and bar is 5, giving service "event" and
    // command "listen". Without a bar the whole rest is the service name and the command stays
    // empty.
    const std::string_view service_name = rest.substr(0, bar);
    const std::string_view command =
        bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    Service* service = services_ ? services_(service_name) : nullptr;
    if (service == nullptr) {
        reply.reject(plugin_not_found_text(service_name));
        return;
    }
    guarded(reply, [&] { service->handle(command, invocation, reply); });
}

}  // namespace tamo::fw
