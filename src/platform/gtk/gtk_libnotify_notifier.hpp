#pragma once
// Notifications through the desktop's notification server
// (org.freedesktop.Notifications) with libnotify. Summary is the title,
// body the body, the sound a hint (notification_fields.hpp); the
// "desktop-entry" hint names our desktop entry, the counterpart of an
// application identity. Every failure is silent, a missing server included.
#include <string>

#include "notify/notifier.hpp"

namespace tamo::platform::gtk {

class LibnotifyNotifier final : public notify::Notifier {
public:
    // `app_name` goes out with every notification (the product name);
    // `desktop_entry` is the application identifier.
    LibnotifyNotifier(std::string app_name, std::string desktop_entry);

    // Blocks until the server has answered; call it from a worker thread.
    // Safe from several threads at once (libnotify's state is shared by the
    // process, so calls take turns).
    void show(const notify::ToastContent& content) override;

private:
    std::string app_name_;
    std::string desktop_entry_;
};

}  // namespace tamo::platform::gtk
