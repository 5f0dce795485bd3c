#pragma once
// Events by name. Program listeners run on the emitting thread before emit
// returns; page listeners are registered per web view (through the event
// service) and reached by a script handed to that web view.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo::fw {

struct Event {
    std::string name;
    std::uint32_t id = 0;  // the listener's id
    std::string payload;   // JSON text
};

class EventBus {
public:
    using Listener = std::function<void(const Event&)>;
    // Delivers a script to one web view; the application evaluates it there
    // on the UI thread.
    using PageSink = std::function<void(const std::string& webview, std::string script)>;

    explicit EventBus(PageSink sink = {});

    // Letters, digits, '-', '/', ':' and '_', at least one character.
    static bool valid_name(std::string_view name);

    Result<std::uint32_t> listen(std::string_view name, Listener listener);
    void unlisten(std::uint32_t id);

    // A page listener: `handler` is the page's callback identifier.
    Result<std::uint32_t> listen_page(std::string_view webview, std::string_view name, std::uint32_t handler);
    void unlisten_page(std::string_view webview, std::string_view name, std::uint32_t id);
    // A new document in the web view: its listeners are gone with the old one.
    void clear_page(std::string_view webview);

    // `payload_json` must be JSON text. To every program listener of the name,
    // then to the page listeners of every web view (or of `webview` only).
    Status emit(std::string_view name, std::string_view payload_json);
    Status emit_to(std::string_view webview, std::string_view name, std::string_view payload_json);

private:
    struct PageListener {
        std::string webview;
        std::string name;
        std::uint32_t id;
        std::uint32_t handler;
    };
    Status deliver(const std::string* only_webview, std::string_view name, std::string_view payload_json);

    PageSink sink_;
    std::mutex mutex_;
    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, std::pair<std::string, Listener>> listeners_;
    std::vector<PageListener> page_listeners_;
};

}  // namespace tamo::fw
