#pragma once
// What the gtk platform's smoke test needs around the platform: a child
// process (the page server), pumping the GTK loop until something happened,
// work on a helper thread while the loop runs, D-Bus calls over a private
// connection, and a stand-in for the application (the platform's host).
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/invocation.hpp"
#include "framework/platform.hpp"

namespace tamo::testing {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool running() const;

private:
    pid_t pid_ = -1;
};

// Runs a program found on PATH to its end; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

// Runs the default main context until `done` holds or `limit` has passed
// (a limit only stops a hung test; nothing is measured).
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

// Runs `work` on a helper thread while the loop keeps running here.
template <class F>
auto off_loop(F work) -> decltype(work()) {
    auto future = std::async(std::launch::async, std::move(work));
    pump_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
               std::chrono::seconds(120));
    return future.get();
}

// The X window id of a top-level window, in decimal.
std::string x11_window_id(GtkWindow* window);

// The top-level window with this title, or null.
GtkWindow* toplevel_titled(const std::string& title);

// The web view somewhere inside `widget` (the window holds it in an overlay
// with the find bar), or null.
GtkWidget* web_view_inside(GtkWidget* widget);

struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v != nullptr) g_variant_unref(v);
    }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// A session-bus connection of its own, for one helper thread: its calls
// never wait on the loop of the thread that runs the platform.
class BusClient {
public:
    BusClient();
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // The reply, or the error's text in `error`.
    VariantPtr call(const std::string& dest, const std::string& path, const std::string& interface,
                    const std::string& method, GVariant* params, std::string* error = nullptr);
    // A property's value (unboxed), or null.
    VariantPtr property(const std::string& dest, const std::string& path, const std::string& interface,
                        const std::string& name, std::string* error = nullptr);

private:
    GDBusConnection* connection_ = nullptr;
};

struct MenuEntry {
    int id = 0;
    std::string label;
    std::string toggle_type;
    int toggle_state = -1;
};

// The top level of a com.canonical.dbusmenu layout.
std::vector<MenuEntry> menu_entries(GVariant* layout_reply);

// Plays the application: records what the platform reports and answers
// IPC with an echo of the invocation, through the framework's own codecs.
class StubHost final : public fw::PlatformHost {
public:
    fw::Platform* platform = nullptr;
    std::vector<std::string> cors_origins;  // origins the IPC protocol names in CORS answers
    bool prevent_close = false;             // a close request hides the window instead

    struct Request {
        fw::WebviewSource from;
        fw::HttpRequest request;
    };
    std::vector<Request> requests;
    std::vector<std::pair<fw::WebviewSource, std::string>> messages;
    std::vector<std::string> page_loads;
    std::vector<std::pair<std::string, fw::WindowEvent::Kind>> window_events;
    std::vector<std::string> menu_events;
    std::vector<std::pair<std::string, fw::TrayEvent>> tray_events;
    std::vector<std::string> navigations;  // every address a web view asked to go to

    // {"command", "args", "key"} of an invocation.
    static fw::Answer echo(const fw::Invocation& invocation);

    std::size_t count(const std::string& label, fw::WindowEvent::Kind kind) const;
    std::size_t loads(const std::string& label) const;

    void on_ipc_request(const fw::WebviewSource& from, fw::HttpRequest request,
                        std::function<void(fw::HttpResponse)> respond) override;
    void on_ipc_message(const fw::WebviewSource& from, std::string message) override;
    void on_page_load(const std::string& webview_label) override;
    void on_window_event(const std::string& label, fw::WindowEvent& event) override;
    void on_menu_event(const std::string& item_id) override;
    void on_tray_event(const std::string& tray_id, const fw::TrayEvent& event) override;
    bool on_navigation_request(const std::string& webview_label,
                               const fw::NavigationRequest& request) override;
};

}  // namespace tamo::testing
