#include "gtk_smoke_support.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "framework/ipc_channel.hpp"
#include "framework/ipc_http.hpp"

#include <gdk/gdkx.h>
#undef Status  // Xlib's macro

extern char** environ;

namespace tamo::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << argv[0];
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

bool ChildProcess::running() const {
    if (pid_ <= 0) return false;
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
}

int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string x11_window_id(GtkWindow* window) {
    return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

GtkWindow* toplevel_titled(const std::string& title) {
    GtkWindow* found = nullptr;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l != nullptr; l = l->next) {
        auto* window = GTK_WINDOW(l->data);
        const char* t = gtk_window_get_title(window);
        if (t != nullptr && title == t) found = window;
    }
    g_list_free(list);
    return found;
}

GtkWidget* web_view_inside(GtkWidget* widget) {
    if (widget == nullptr) return nullptr;
    if (g_type_name(G_OBJECT_TYPE(widget)) == std::string("WebKitWebView")) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l != nullptr && found == nullptr; l = l->next) {
        found = web_view_inside(GTK_WIDGET(l->data));
    }
    g_list_free(children);
    return found;
}

BusClient::BusClient() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address != nullptr) {
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (connection_ == nullptr) {
        ADD_FAILURE() << "no session bus: " << (error != nullptr ? error->message : "");
    }
    if (error != nullptr) g_error_free(error);
}

BusClient::~BusClient() {
    if (connection_ == nullptr) return;
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

VariantPtr BusClient::call(const std::string& dest, const std::string& path, const std::string& interface,
                           const std::string& method, GVariant* params, std::string* error_text) {
    if (connection_ == nullptr) {
        if (params != nullptr) g_variant_unref(g_variant_ref_sink(params));
        if (error_text != nullptr) *error_text = "no connection";
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, dest.c_str(), path.c_str(), interface.c_str(),
                                                  method.c_str(), params, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  5000, nullptr, &error);
    if (error != nullptr) {
        if (error_text != nullptr) *error_text = error->message;
        g_error_free(error);
    }
    return VariantPtr(reply);
}

VariantPtr BusClient::property(const std::string& dest, const std::string& path, const std::string& interface,
                               const std::string& name, std::string* error) {
    auto reply = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", interface.c_str(), name.c_str()), error);
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    return VariantPtr(boxed);
}

std::vector<MenuEntry> menu_entries(GVariant* layout_reply) {
    std::vector<MenuEntry> out;
    guint revision = 0;
    GVariant* root = nullptr;
    g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &root);
    VariantPtr root_owner(root);
    VariantPtr children(g_variant_get_child_value(root, 2));
    const gsize n = g_variant_n_children(children.get());
    for (gsize i = 0; i < n; ++i) {
        VariantPtr boxed(g_variant_get_child_value(children.get(), i));
        VariantPtr child(g_variant_get_variant(boxed.get()));
        MenuEntry entry;
        VariantPtr id(g_variant_get_child_value(child.get(), 0));
        entry.id = g_variant_get_int32(id.get());
        VariantPtr props(g_variant_get_child_value(child.get(), 1));
        const char* text = nullptr;
        if (g_variant_lookup(props.get(), "label", "&s", &text)) entry.label = text;
        if (g_variant_lookup(props.get(), "toggle-type", "&s", &text)) entry.toggle_type = text;
        gint32 state = -1;
        if (g_variant_lookup(props.get(), "toggle-state", "i", &state)) entry.toggle_state = state;
        out.push_back(entry);
    }
    return out;
}

fw::Answer StubHost::echo(const fw::Invocation& invocation) {
    nlohmann::json args = invocation.body.is_raw ? nlohmann::json(invocation.body.raw) : invocation.body.json;
    return fw::Answer::value({{"command", invocation.command}, {"args", args}, {"key", invocation.key}});
}

std::size_t StubHost::count(const std::string& label, fw::WindowEvent::Kind kind) const {
    std::size_t n = 0;
    for (const auto& [l, k] : window_events) {
        if (l == label && k == kind) ++n;
    }
    return n;
}

std::size_t StubHost::loads(const std::string& label) const {
    std::size_t n = 0;
    for (const auto& l : page_loads) {
        if (l == label) ++n;
    }
    return n;
}

void StubHost::on_ipc_request(const fw::WebviewSource& from, fw::HttpRequest request,
                              std::function<void(fw::HttpResponse)> respond) {
    requests.push_back({from, request});
    auto decoded = fw::decode_http_request(request, cors_origins);
    if (auto* response = std::get_if<fw::HttpResponse>(&decoded)) {
        respond(*response);
        return;
    }
    const auto& http = std::get<fw::HttpInvocation>(decoded);
    // Answered from the loop later, as the framework's tasks do.
    auto answer = fw::encode_http_answer(echo(http.invocation), http.allow_origin);
    std::thread([respond = std::move(respond), answer] { respond(answer); }).detach();
}

void StubHost::on_ipc_message(const fw::WebviewSource& from, std::string message) {
    messages.emplace_back(from, message);
    auto invocation = fw::decode_channel_message(message);
    if (!invocation || platform == nullptr) return;  // a probe's report, not an invocation
    (void)platform->evaluate_script(
        from.webview_label,
        fw::channel_answer_script(invocation->callback, invocation->error, echo(*invocation)));
}

void StubHost::on_page_load(const std::string& webview_label) {
    page_loads.push_back(webview_label);
}

bool StubHost::on_navigation_request(const std::string&, const fw::NavigationRequest& request) {
    navigations.push_back(request.url);
    return true;
}

void StubHost::on_window_event(const std::string& label, fw::WindowEvent& event) {
    window_events.emplace_back(label, event.kind);
    if (event.kind == fw::WindowEvent::Kind::CloseRequested && prevent_close && platform != nullptr) {
        event.prevent_close();
        (void)platform->hide_window(label);
    }
}

void StubHost::on_menu_event(const std::string& item_id) {
    menu_events.push_back(item_id);
}

void StubHost::on_tray_event(const std::string& tray_id, const fw::TrayEvent& event) {
    tray_events.emplace_back(tray_id, event);
}

}  // namespace tamo::testing
