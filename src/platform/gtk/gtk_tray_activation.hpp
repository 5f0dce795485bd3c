#pragma once
// The status notifier host's activations of our item, read off the session
// bus. AppIndicator exposes none of them to the program: it has no Activate
// method (a host that sends one gets an error, and most then open the
// menu), and its SecondaryActivate (the middle click) only activates a menu
// item. A filter on the bus connection sees both calls first; Activate (the
// left click, where the host sends one) is answered here when the tray
// wants no menu on a left click, and either call is reported to the UI
// thread as the click it stands for, for the tray's handler to judge.
// ProvideXdgActivationToken, which hosts on Wayland (Plasma, Ubuntu's
// indicator extension) send just before an activation or a menu choice, is
// answered here too (AppIndicator does not know it): its token is what lets
// the window the click shows come forward.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_ui_link.hpp"

namespace tamo::platform::gtk {

class TrayActivation {
public:
    enum class Kind { Primary, Secondary };  // Activate (left click), SecondaryActivate (middle click)

    // `on_activate` runs on the UI thread. Null when there is no session bus
    // (`connection` null).
    // `on_token` runs on the UI thread with each valid token a host gives.
    static std::unique_ptr<TrayActivation> watch(GDBusConnection* connection, std::string object_path,
                                                 bool answer_activate, std::function<void(Kind)> on_activate,
                                                 std::function<void(std::string)> on_token,
                                                 std::shared_ptr<GtkUiLink> ui);
    ~TrayActivation();
    TrayActivation(const TrayActivation&) = delete;
    TrayActivation& operator=(const TrayActivation&) = delete;

    struct Target;  // shared with the bus thread

private:
    TrayActivation() = default;

    GObjectPtr<GDBusConnection> connection_;
    guint filter_ = 0;
    std::shared_ptr<Target> target_;
};

// AppIndicator's object path for an indicator id.
std::string indicator_object_path(const std::string& id);

}  // namespace tamo::platform::gtk
