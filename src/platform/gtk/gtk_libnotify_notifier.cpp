#include "platform/gtk/gtk_libnotify_notifier.hpp"

#include <libnotify/notify.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "base/firewall.hpp"
#include "base/utf8.hpp"
#include "platform/gtk/gtk_notification_fields.hpp"

namespace tamo::platform::gtk {
namespace {

// libnotify keeps process-wide state (application name, a cached proxy of
// the server), so every call into it holds this lock. Its D-Bus callbacks
// (the server coming and going) are bound to a main context of its own that
// only the thread holding the lock runs: they never reach the UI thread's
// loop, and never run beside a show.
struct Library {
    std::mutex mutex;
    GMainContext* context = g_main_context_new();  // lives as long as the process
};

Library& library() {
    static Library* lib = new Library();
    return *lib;
}

class ThreadDefaultContext {
public:
    explicit ThreadDefaultContext(GMainContext* context) : context_(context) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_); }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

    // Delivers what the bus has said since the last show.
    void catch_up() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }

private:
    GMainContext* context_;
};

struct ObjectUnref {
    void operator()(NotifyNotification* n) const { g_object_unref(n); }
};

bool server_reads_markup() {
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* c = caps; c != nullptr; c = c->next) {
        if (std::strcmp(static_cast<const char*>(c->data), "body-markup") == 0) markup = true;
    }
    g_list_free_full(caps, g_free);
    return markup;
}

void show_locked(const notify::ToastContent& content, const std::string& app_name,
                 const std::string& desktop_entry) {
    if (!notify_is_initted() && !notify_init(app_name.c_str())) return;
    notify_set_app_name(app_name.c_str());
    // Asked first because it fails quietly: no server (or none any more)
    // ends here.
    if (!notify_get_server_info(nullptr, nullptr, nullptr, nullptr)) {
        notify_uninit();  // start afresh next time
        return;
    }

    // D-Bus strings must be valid UTF-8.
    const std::string summary = utf8_lossy(content.title);
    const std::string body = notification_body(utf8_lossy(content.body), server_reads_markup());
    std::unique_ptr<NotifyNotification, ObjectUnref> n(
        notify_notification_new(summary.c_str(), body.c_str(), nullptr));
    if (!n) return;
    notify_notification_set_hint(n.get(), "desktop-entry", g_variant_new_string(desktop_entry.c_str()));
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
    if (!notify_notification_show(n.get(), &error)) notify_uninit();
    if (error != nullptr) g_error_free(error);
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name, std::string desktop_entry)
    : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}

void LibnotifyNotifier::show(const notify::ToastContent& content) {
    // Out of memory: the notification is dropped, with its line.
    firewall("notification", [&] {
        Library& lib = library();
        const std::lock_guard lock(lib.mutex);
        ThreadDefaultContext context(lib.context);
        context.catch_up();
        show_locked(content, app_name_, desktop_entry_);
    });
}

}  // namespace tamo::platform::gtk
