#include "app/main_window.hpp"

#include "app/config.hpp"
#include "app/tray.hpp"

namespace tamo::app {

void show_main_window(const fw::AppHandle& app) {
    if (!app.has_window(kMainLabel)) return;
    // Each step is its own request; a hidden window must be visible before
    // restoring and focusing it mean anything.
    (void)app.show_window(kMainLabel);
    (void)app.unminimize_window(kMainLabel);
    (void)app.focus_window(kMainLabel);
}

void on_window_event(const fw::AppHandle& app, const std::string& label, fw::WindowEvent& event) {
    if (label != kMainLabel || event.kind != fw::WindowEvent::Kind::CloseRequested) return;
    // The window and its page live on: conversations continue while hidden.
    event.prevent_close();
    // Hidden, it is reached again only through the tray icon. On a desktop
    // that shows no icon (GNOME without an extension, a panel that has not
    // started or has gone) hiding would leave a process nobody can reach or
    // end: closing then ends the program, as the quit item does. The icon
    // is asked at each close, so a host that comes later brings hiding back.
    const auto shown = app.tray_shown(kTrayId);
    if (shown && !*shown) {
        (void)app.exit(0);
        return;
    }
    (void)app.hide_window(kMainLabel);
}

}  // namespace tamo::app
