#include "platform/gtk/gtk_tray_activation.hpp"

#include <cstring>

#include "deeplink/handover_payload.hpp"
#include "framework/firewall.hpp"

namespace tamo::platform::gtk {

struct TrayActivation::Target {
    std::function<void(TrayActivation::Kind)> on_activate;  // UI thread only
    std::function<void(std::string)> on_token;              // UI thread only
};

namespace {

constexpr const char kItemInterface[] = "org.kde.StatusNotifierItem";

struct FilterData {
    std::string path;
    bool answer_activate = false;
    std::weak_ptr<TrayActivation::Target> target;
    std::shared_ptr<GtkUiLink> ui;
};

void send_empty_reply(GDBusConnection* connection, GDBusMessage* call) {
    auto reply = adopt(g_dbus_message_new_method_reply(call));
    g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
}

// Runs on GDBus's own thread: it only looks at the message and posts.
GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
    return fw::firewall("tray activation filter", message, [&]() -> GDBusMessage* {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        const auto& f = *static_cast<FilterData*>(data);
        const char* path = g_dbus_message_get_path(message);
        const char* interface = g_dbus_message_get_interface(message);
        const char* member = g_dbus_message_get_member(message);
        if (path == nullptr || interface == nullptr || member == nullptr) return message;
        if (f.path != path || std::strcmp(interface, kItemInterface) != 0) return message;

        if (std::strcmp(member, "ProvideXdgActivationToken") == 0) {
            std::string token;
            GVariant* body = g_dbus_message_get_body(message);
            if (body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
                const gchar* text = nullptr;
                g_variant_get(body, "(&s)", &text);
                if (text != nullptr && deeplink::valid_activation_token(text)) token = text;
            }
            std::shared_ptr<GDBusConnection> conn(G_DBUS_CONNECTION(g_object_ref(connection)),
                                                  GObjectUnref());
            std::shared_ptr<GDBusMessage> call(G_DBUS_MESSAGE(g_object_ref(message)), GObjectUnref());
            // Kept before the reply goes: the host's next call (Activate,
            // or the menu's event) is handled after it on the UI thread.
            auto task = [target = f.target, conn, call, token] {
                if (auto t = target.lock(); t && t->on_token && !token.empty()) t->on_token(token);
                send_empty_reply(conn.get(), call.get());
            };
            if (!f.ui->post(task)) send_empty_reply(connection, message);
            g_object_unref(message);
            return static_cast<GDBusMessage*>(nullptr);
        }

        const bool activate = std::strcmp(member, "Activate") == 0;
        const bool secondary = std::strcmp(member, "SecondaryActivate") == 0 ||
                               std::strcmp(member, "XAyatanaSecondaryActivate") == 0;
        if (!activate && !secondary) return message;
        const bool answer = activate && f.answer_activate;
        if (activate && !answer) return message;  // the host shows the menu instead

        // Shared, so the task can be copied; GDBus objects may be released
        // on any thread.
        std::shared_ptr<GDBusConnection> conn(G_DBUS_CONNECTION(g_object_ref(connection)), GObjectUnref());
        std::shared_ptr<GDBusMessage> call;
        if (answer) call.reset(G_DBUS_MESSAGE(g_object_ref(message)), GObjectUnref());
        const auto kind = activate ? TrayActivation::Kind::Primary : TrayActivation::Kind::Secondary;
        auto task = [target = f.target, conn, call, kind] {
            if (call) send_empty_reply(conn.get(), call.get());
            if (auto t = target.lock(); t && t->on_activate) t->on_activate(kind);
        };
        if (!f.ui->post(task) && answer) send_empty_reply(connection, message);
        if (!answer) return message;
        g_object_unref(message);  // consumed: the filter owns the incoming message
        return static_cast<GDBusMessage*>(nullptr);
    });
}

void release_filter(gpointer data) {
    delete static_cast<FilterData*>(data);
}

}  // namespace

std::string indicator_object_path(const std::string& id) {
    // AppIndicator's own rule: every byte outside [A-Za-z0-9_] becomes '_'.
    std::string clean = id;
    for (char& c : clean) {
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep) c = '_';
    }
    return "/org/ayatana/NotificationItem/" + clean;
}

std::unique_ptr<TrayActivation> TrayActivation::watch(GDBusConnection* bus, std::string object_path,
                                                      bool answer_activate,
                                                      std::function<void(Kind)> on_activate,
                                                      std::function<void(std::string)> on_token,
                                                      std::shared_ptr<GtkUiLink> ui) {
    if (bus == nullptr) return nullptr;
    auto connection = adopt(G_DBUS_CONNECTION(g_object_ref(bus)));
    std::unique_ptr<TrayActivation> self(new TrayActivation());
    self->target_ = std::make_shared<Target>(Target{std::move(on_activate), std::move(on_token)});
    auto* data = new FilterData{std::move(object_path), answer_activate, self->target_, std::move(ui)};
    self->filter_ = g_dbus_connection_add_filter(connection.get(), &filter, data, &release_filter);
    self->connection_ = std::move(connection);
    return self;
}

TrayActivation::~TrayActivation() {
    // The bus thread may still be inside the filter; its data is released by
    // GDBus when it is done, and the target is only reached through a weak
    // reference on the UI thread.
    if (connection_ && filter_ != 0) g_dbus_connection_remove_filter(connection_.get(), filter_);
}

}  // namespace tamo::platform::gtk
