#include "private_bus.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include <gtest/gtest.h>

namespace tamo::testing {

PrivateBus::PrivateBus() {
    const auto config = dir_ / "bus.conf";
    write_text(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" +
                   dir_.path().string() +
                   "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
    const std::string log = (dir_ / "bus.log").string();
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    const std::string config_arg = "--config-file=" + config.string();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The bus ends with the test program, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], 1);
        if (const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); err >= 0) {
            ::dup2(err, 2);
        }
        ::close(out[0]);
        ::close(out[1]);
        ::execl(TAMO_DBUS_DAEMON, TAMO_DBUS_DAEMON, config_arg.c_str(), "--nofork", "--print-address=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    // The limit only keeps a broken bus from hanging the run.
    while (::poll(&p, 1, 30'000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.empty()) {
        ADD_FAILURE() << "dbus-daemon printed no address: " << read_text(log);
        return;
    }
    address_ = line;
}

PrivateBus::~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

struct FakeNotificationServer::State {
    std::mutex mutex;
    std::vector<NotifyCall> calls;
    std::vector<std::string> capabilities;
    GMainLoop* loop = nullptr;
};

namespace {

constexpr const char kInterface[] = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

void handle_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<FakeNotificationServer::State*>(data);
    if (std::strcmp(method, "Notify") == 0) {
        const gchar* app = nullptr;
        const gchar* icon = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                      &hints, &timeout);
        NotifyCall call{app, icon, summary, body, {}};
        GVariantIter iter;
        g_variant_iter_init(&iter, hints);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            gchar* printed = g_variant_print(value, FALSE);
            call.hints[key] = printed;
            g_free(printed);
            g_variant_unref(value);
        }
        g_variant_unref(actions);
        g_variant_unref(hints);
        guint32 id = 0;
        {
            std::lock_guard lock(state->mutex);
            state->calls.push_back(std::move(call));
            id = static_cast<guint32>(state->calls.size());
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (std::strcmp(method, "GetCapabilities") == 0) {
        std::vector<const gchar*> caps;
        for (const auto& c : state->capabilities) caps.push_back(c.c_str());
        GVariant* list = g_variant_new_strv(caps.data(), static_cast<gssize>(caps.size()));
        g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&list, 1));
    } else if (std::strcmp(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(ssss)", "fake", "tamo tests", "1.0", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

bool serve(const std::string& address, FakeNotificationServer::State& state, std::promise<bool> ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, &error);
    guint object = 0;
    bool owned = false;
    if (connection != nullptr && node != nullptr) {
        const GDBusInterfaceVTable vtable{handle_method, nullptr, nullptr, {}};
        object = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                   node->interfaces[0], &vtable, &state, nullptr, &error);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned = result == 1;  // primary owner
            g_variant_unref(reply);
        }
    }
    if (error != nullptr) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    if (owned) {
        state.loop = g_main_loop_new(context, FALSE);
        // Ready once the loop runs, so that a quit cannot come before it.
        GSource* started = g_idle_source_new();
        g_source_set_callback(
            started,
            [](gpointer p) -> gboolean {
                static_cast<std::promise<bool>*>(p)->set_value(true);
                return G_SOURCE_REMOVE;
            },
            &ready, nullptr);
        g_source_attach(started, context);
        g_source_unref(started);
        g_main_loop_run(state.loop);
        g_main_loop_unref(state.loop);
    } else {
        ready.set_value(false);
    }
    if (object != 0) g_dbus_connection_unregister_object(connection, object);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (connection != nullptr) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);  // gives the name back
        g_object_unref(connection);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return owned;
}

}  // namespace

FakeNotificationServer::FakeNotificationServer(const std::string& address,
                                               std::vector<std::string> capabilities)
    : state_(std::make_shared<State>()) {
    state_->capabilities = std::move(capabilities);
    std::promise<bool> ready;
    auto owned = ready.get_future();
    thread_ = std::thread([address, state = state_, ready = std::move(ready)]() mutable {
        serve(address, *state, std::move(ready));
    });
    serving_ = owned.get();
}

FakeNotificationServer::~FakeNotificationServer() {
    if (serving_) g_main_loop_quit(state_->loop);
    thread_.join();
}

std::vector<NotifyCall> FakeNotificationServer::calls() {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

}  // namespace tamo::testing
