#pragma once
// The operating-system side of the framework. A backend (Win32 + WebView2,
// GTK + WebKitGTK, or the fake one of the tests) implements Platform; the
// application implements PlatformHost and receives the backend's events.
//
// Threads: every Platform member runs on the UI thread, except post() and
// exit(), which any thread may call. Every PlatformHost member is called on
// the UI thread. Windows, web views, menu items and trays are named by their
// label or id; nobody keeps a backend handle.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "framework/http_message.hpp"
#include "framework/page_scripts.hpp"
#include "framework/platform_events.hpp"
#include "framework/platform_traits.hpp"
#include "framework/window_config.hpp"

namespace tamo::fw {

// The web view an IPC request or message came from, as the backend knows it.
struct WebviewSource {
    std::string window_label;
    std::string webview_label;
    std::string page_url;  // the document's current address
};

// Every member has an initialiser, so designated initialisers may name only
// the ones they set.
struct MenuItemSpec {
    std::string id{};
    std::string text{};
    bool enabled = true;
    bool check = false;  // a check item
    bool checked = false;
    std::string accelerator{};  // empty: none
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba{};
};

struct TraySpec {
    std::string id{};
    std::optional<Image> icon{};
    std::string tooltip{};
    std::string menu_id{};  // empty: no menu
    bool menu_on_left_click = true;
};

class PlatformHost {
public:
    virtual ~PlatformHost() = default;

    // A request to the IPC protocol. `respond` must be called exactly once,
    // on the UI thread, possibly later.
    virtual void on_ipc_request(const WebviewSource& from, HttpRequest request,
                                std::function<void(HttpResponse)> respond) = 0;
    // A text the page posted through its message channel.
    virtual void on_ipc_message(const WebviewSource& from, std::string message) = 0;
    // A new document starts in the web view (navigation or reload).
    virtual void on_page_load(const std::string& webview_label) = 0;
    virtual void on_window_event(const std::string& label, WindowEvent& event) = 0;
    virtual void on_menu_event(const std::string& item_id) = 0;
    virtual void on_tray_event(const std::string& tray_id, const TrayEvent& event) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual PlatformTraits traits() const = 0;
    virtual void set_host(PlatformHost* host) = 0;

    // Runs the event loop on the calling (main) thread: calls `on_start` once
    // the loop runs, and returns the exit code when it ends.
    virtual int run(std::function<void()> on_start) = 0;
    // Any thread: runs `task` on the UI thread soon. Fails when the loop
    // cannot be reached; the task is then not run.
    virtual Status post(std::function<void()> task) = 0;
    // Any thread: asks the loop to end with `code`.
    virtual Status exit(int code) = 0;
    // The loop cannot be reached: remove trays and destroy windows now.
    virtual void shutdown() = 0;

    // A window with one web view under the same label: the scripts are
    // installed as document-creation scripts, then the web view navigates to
    // the configured address.
    virtual Status create_window(const WindowConfig& config, const std::vector<PageScript>& scripts) = 0;
    virtual Status show_window(const std::string& label) = 0;
    virtual Status hide_window(const std::string& label) = 0;
    virtual Status unminimize_window(const std::string& label) = 0;
    virtual Status focus_window(const std::string& label) = 0;
    virtual Result<bool> is_visible(const std::string& label) = 0;
    virtual Result<bool> is_minimized(const std::string& label) = 0;
    virtual Status destroy_window(const std::string& label) = 0;
    virtual Status navigate(const std::string& webview_label, const Url& url) = 0;
    virtual Status evaluate_script(const std::string& webview_label, const std::string& script) = 0;

    virtual Status create_menu_item(const MenuItemSpec& item) = 0;
    virtual Status set_checked(const std::string& item_id, bool checked) = 0;
    virtual Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) = 0;
    virtual Status create_tray(const TraySpec& tray) = 0;
};

}  // namespace tamo::fw
