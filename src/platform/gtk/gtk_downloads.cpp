#include "platform/gtk/gtk_downloads.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/diagnostics.hpp"
#include "framework/download_name.hpp"
#include "framework/firewall.hpp"
#include "platform/gtk/gtk_browser.hpp"
#include "platform/gtk/gtk_notification_fields.hpp"

namespace tamo::platform::gtk {
namespace {

constexpr const char kNotifications[] = "org.freedesktop.Notifications";
constexpr const char kNotificationsPath[] = "/org/freedesktop/Notifications";
constexpr const char kShowAction[] = "show-in-folder";
// Where a download of ours is written, on its WebKitDownload.
constexpr const char kPathKey[] = "tamo-download-path";

GtkDownloads* self_of(gpointer data) {
    return static_cast<GtkDownloads*>(data);
}

std::string test_folder() {
#ifdef TAMO_TEST_ONLY_DOWNLOAD_DIR
    const char* dir = std::getenv("TAMO_TEST_ONLY_DOWNLOAD_DIR");
    return dir != nullptr ? dir : "";
#else
    return "";
#endif
}

bool exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::symlink_status(p, ec).type() != std::filesystem::file_type::not_found;
}

// Where a download goes when the user chooses: a save dialog that asks
// before replacing an existing file. It runs in the main loop like any
// window, never in a loop of its own: the tray's menu ("Выйти" among it),
// later starts and the page go on being served while it is open. The
// download waits for its destination meanwhile (WebKit lets the decision
// come later); `done` gets the chosen path, or empty when cancelled.
void ask_where(GtkWidget* parent, const std::string& name, const std::string& folder,
               std::function<void(const std::string& path)> done) {
    GtkWindow* window = parent != nullptr ? GTK_WINDOW(gtk_widget_get_toplevel(parent)) : nullptr;
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Сохранить файл", window, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    using Done = std::function<void(const std::string&)>;
    auto on_response = +[](GtkNativeDialog* dialog, gint response, gpointer data) {
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        fw::firewall("save dialog response", [&] {
            std::string out;
            if (response == GTK_RESPONSE_ACCEPT) {
                gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                if (file != nullptr) out = file;
                g_free(file);
            }
            (*finish)(out);
        });
        // The dialog's last reference: it goes once the response is out.
        g_object_unref(dialog);
    };
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), new Done(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

GtkDownloads::GtkDownloads(WebKitWebContext* context) : context_(context) {
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkDownloads::on_started), this);
    GError* error = nullptr;
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (error != nullptr) g_error_free(error);
    if (bus_) {
        action_subscription_ = g_dbus_connection_signal_subscribe(
            bus_.get(), nullptr, kNotifications, "ActionInvoked", kNotificationsPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &GtkDownloads::on_action, this, nullptr);
    }
}

GtkDownloads::~GtkDownloads() {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(context_, this);
    if (bus_ && action_subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(bus_.get(), action_subscription_);
}

void GtkDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    fw::firewall("download-started", [&] {
        g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkDownloads::on_decide), data);
        g_signal_connect(download, "finished", G_CALLBACK(&GtkDownloads::on_finished), data);
        g_signal_connect(download, "failed", G_CALLBACK(&GtkDownloads::on_failed), data);
    });
}

gboolean GtkDownloads::on_decide(WebKitDownload* download, gchar* suggested, gpointer data) {
    return fw::firewall("decide-destination", gboolean{TRUE}, [&]() -> gboolean {
        auto* self = self_of(data);
        const std::string name = fw::safe_download_name(suggested != nullptr ? suggested : "");
        if (const auto folder = test_folder(); !folder.empty()) {
            self->destine(download, fw::unique_download_path(folder, name, exists).string(), false);
            return TRUE;
        }
        WebKitWebView* view = webkit_download_get_web_view(download);
        // Held until the answer: the download may end (or the page go)
        // while the dialog is open.
        std::shared_ptr<WebKitDownload> held(retain(download).release(), GObjectUnref());
        std::weak_ptr<bool> alive = self->alive_;
        ask_where(view != nullptr ? GTK_WIDGET(view) : nullptr, name, self->last_folder_,
                  [self, alive, held](const std::string& path) {
                      if (alive.expired()) {
                          webkit_download_cancel(held.get());
                          return;
                      }
                      // The dialog asked before it let an existing file be chosen.
                      self->destine(held.get(), path, true);
                  });
        return TRUE;
    });
}

void GtkDownloads::destine(WebKitDownload* download, const std::string& path, bool replace) {
    if (path.empty()) {
        webkit_download_cancel(download);
        return;
    }
    last_folder_ = std::filesystem::path(path).parent_path().string();
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        webkit_download_cancel(download);
        return;
    }
    webkit_download_set_allow_overwrite(download, replace ? TRUE : FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path.c_str()), g_free);
}

void GtkDownloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
    fw::firewall("download failed", [&] {
        // A cancelled download reports a failure too, then "finished".
        g_signal_handlers_disconnect_by_func(download, reinterpret_cast<gpointer>(&GtkDownloads::on_finished),
                                             data);
        if (error != nullptr &&
            !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
            diagnose({"a download failed: ", error->message});
    });
}

void GtkDownloads::on_finished(WebKitDownload* download, gpointer data) {
    fw::firewall("download finished", [&] {
        const auto* path = static_cast<const gchar*>(g_object_get_data(G_OBJECT(download), kPathKey));
        if (path != nullptr) self_of(data)->announce(path);
    });
}

struct Announcement {
    GtkDownloads* self;
    std::weak_ptr<bool> alive;
    std::string path;
    std::map<guint32, std::string>* shown;
};

void GtkDownloads::announce(const std::string& path) {
    if (!bus_) return;
    if (body_markup_) {
        notify(path);
        return;
    }
    // The body is the file's name, which the page chose: a server that reads
    // markup in bodies must get it escaped, or "<b>" and "&" in a name would
    // turn into formatting (or an invalid body the server drops).
    g_dbus_connection_call(bus_.get(), kNotifications, kNotificationsPath, kNotifications, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           &GtkDownloads::on_capabilities, new Announcement{this, alive_, path, &shown_});
}

void GtkDownloads::on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Announcement> a(static_cast<Announcement*>(data));
    fw::firewall("notification server capabilities", [&] {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        if (error != nullptr) g_error_free(error);
        if (a->alive.expired()) {
            if (reply != nullptr) g_variant_unref(reply);
            return;
        }
        // No answer: escaped all the same (notify), and asked again next
        // time; a stray "&amp;" beats markup.
        if (reply != nullptr) {
            bool markup = false;
            GVariantIter* caps = nullptr;
            const gchar* cap = nullptr;
            g_variant_get(reply, "(as)", &caps);
            while (g_variant_iter_next(caps, "&s", &cap)) {
                if (std::string_view(cap) == "body-markup") markup = true;
            }
            g_variant_iter_free(caps);
            g_variant_unref(reply);
            a->self->body_markup_ = markup;
        }
        a->self->notify(a->path);
    });
}

void GtkDownloads::notify(const std::string& path) {
    if (!bus_) return;
    // D-Bus strings are UTF-8; a name in another encoding is shown as near
    // as it goes.
    gchar* valid = g_utf8_make_valid(std::filesystem::path(path).filename().c_str(), -1);
    const std::string name = notification_body(valid, body_markup_.value_or(true));
    g_free(valid);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", kShowAction);
    g_variant_builder_add(&actions, "s", "Показать в папке");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_dbus_connection_call(
        bus_.get(), kNotifications, kNotificationsPath, kNotifications, "Notify",
        g_variant_new("(susssasa{sv}i)", "Tamo", 0u, "", "Файл загружен", name.c_str(), &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &GtkDownloads::on_notified,
        new Announcement{this, alive_, path, &shown_});
}

void GtkDownloads::on_notified(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Announcement> a(static_cast<Announcement*>(data));
    fw::firewall("download notification", [&] {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
        if (reply == nullptr) {
            diagnose(
                {"cannot announce a finished download: ", error != nullptr ? error->message : "no answer"});
            if (error != nullptr) g_error_free(error);
            return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        if (a->alive.expired()) return;
        (*a->shown)[id] = a->path;
    });
}

void GtkDownloads::on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* params, gpointer data) {
    fw::firewall("notification action", [&] {
        auto* self = self_of(data);
        guint32 id = 0;
        const gchar* key = nullptr;
        if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
        g_variant_get(params, "(u&s)", &id, &key);
        auto it = self->shown_.find(id);
        if (it == self->shown_.end() || key == nullptr || std::string(key) != kShowAction) return;
        self->show_in_folder(it->second);
    });
}

void GtkDownloads::show_in_folder(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    const char* uris[] = {uri, nullptr};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_free(uri);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    if (error != nullptr) g_error_free(error);
    // No file manager on the bus: the folder opens with its default program.
    gchar* folder = g_filename_to_uri(std::filesystem::path(path).parent_path().c_str(), nullptr, nullptr);
    if (folder == nullptr) return;
    if (auto opened = launch_default_for_uri(folder); !opened) {
        diagnose({"cannot show the download's folder: ", opened.error().message});
    }
    g_free(folder);
}

}  // namespace tamo::platform::gtk
