#include "platform/gtk/libnotify_notifier.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "base/utf8.hpp"
#include "platform/gtk/notification_fields.hpp"

namespace tamo::platform {
namespace {

// libnotify keeps process-wide state (application name, the server proxy).
std::mutex& library_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct ObjectUnref {
    void operator()(NotifyNotification* n) const { g_object_unref(n); }
};

std::optional<bool> server_reads_markup() {
    GList* caps = notify_get_server_caps();
    if (caps == nullptr) return std::nullopt;  // no server, or it did not answer
    bool markup = false;
    for (GList* c = caps; c != nullptr; c = c->next) {
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    }
    g_list_free_full(caps, g_free);
    return markup;
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

void LibnotifyNotifier::show(const notify::ToastContent& content) {
    try {
        const std::lock_guard lock(library_mutex());
        if (!notify_is_initted()) {
            if (!notify_init(app_name_.c_str())) return;
        } else {
            notify_set_app_name(app_name_.c_str());
        }
        if (!body_markup_) body_markup_ = server_reads_markup();
        if (!body_markup_) return;  // nobody to show it

        // D-Bus strings must be valid UTF-8.
        const std::string summary = utf8_lossy(content.title);
        const std::string body = notification_body(utf8_lossy(content.body), *body_markup_);
        std::unique_ptr<NotifyNotification, ObjectUnref> n(
            notify_notification_new(summary.c_str(), body.c_str(), nullptr));
        if (!n) return;
        notify_notification_set_hint(n.get(), "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
        const SoundHint sound = sound_hint(content.sound);
        switch (sound.kind) {
            case SoundHint::Kind::Silent:
                notify_notification_set_hint(n.get(), "suppress-sound", g_variant_new_boolean(TRUE));
                break;
            case SoundHint::Kind::Named:
                notify_notification_set_hint(n.get(), "sound-name", g_variant_new_string(sound.name.c_str()));
                break;
            case SoundHint::Kind::ServerDefault:
                break;
        }
        GError* error = nullptr;
        if (!notify_notification_show(n.get(), &error)) {
            // A server that went away may come back (or another one start):
            // ask again next time.
            body_markup_.reset();
        }
        if (error != nullptr) g_error_free(error);
    } catch (...) {
        // Out of memory: the notification is dropped like any other failure.
    }
}

}  // namespace tamo::platform
