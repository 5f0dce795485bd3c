/*
 * Builds the tray icon with its menu and turns clicks into actions. create_tray registers the
 * items, then the menu that names them by id, then the tray that names the menu; its handlers pass
 * events on to on_menu_event and on_tray_event. The launch-at-login object is held by reference
 * throughout, so it must outlive the tray.
 */
#include "app/tray.hpp"

#include "app/main_window.hpp"

namespace tamo::app {
namespace {

// A failed query reads as off, so the next click on the item tries to enable.
bool enabled_or_false(autostart::LaunchAtLogin& autostart) {
    auto enabled = autostart.is_enabled();
    return enabled && *enabled;
}

// The registry is the truth; the mark follows it after every click.
void toggle_autostart(const fw::AppHandle& app, autostart::LaunchAtLogin& autostart) {
    const bool was_enabled = enabled_or_false(autostart);
    const Status changed = was_enabled ? autostart.disable() : autostart.enable();
    // The mark flips only if the change succeeded: when it was on and disable fails, it stays on.
    const bool mark = changed ? !was_enabled : was_enabled;
    (void)app.set_checked(kAutostartItem, mark);
}

void quit(const fw::AppHandle& app) {
    if (app.exit(0)) return;
    // The loop cannot be reached: clean up here and end now.
    app.cleanup_and_exit(0);
}

}  // namespace

Status create_tray(const fw::AppHandle& app, autostart::LaunchAtLogin& autostart,
                   std::optional<fw::Image> icon) {
    if (auto s = app.create_menu_item({.id = kOpenItem, .text = kOpenText}); !s) return s;
    const bool checked = enabled_or_false(autostart);
    if (auto s = app.create_menu_item(
            {.id = kAutostartItem, .text = kAutostartText, .check = true, .checked = checked});
        !s) {
        return s;
    }
    if (auto s = app.create_menu_item({.id = kQuitItem, .text = kQuitText}); !s) return s;
    if (auto s = app.create_menu(kTrayMenuId, {kOpenItem, kAutostartItem, kQuitItem}); !s) return s;

    fw::TraySpec tray{.id = kTrayId,
                      .icon = std::move(icon),
                      .tooltip = kTrayTooltip,
                      .menu_id = kTrayMenuId,
                      .menu_on_left_click = false};
    // The handlers run after create_tray has returned, so the application handle is captured by
    // value; autostart stays a reference to the caller's object.
    fw::TrayHandlers handlers{
        .on_menu = [app, &autostart](const std::string& id) { on_menu_event(app, autostart, id); },
        .on_tray = [app](const fw::TrayEvent& event) { on_tray_event(app, event); },
    };
    return app.create_tray(tray, std::move(handlers));
}

void on_menu_event(const fw::AppHandle& app, autostart::LaunchAtLogin& autostart,
                   const std::string& item_id) {
    // Ids are compared with the constants the items were created with; an unknown id does nothing.
    if (item_id == kOpenItem) {
        show_main_window(app);
    } else if (item_id == kAutostartItem) {
        toggle_autostart(app, autostart);
    } else if (item_id == kQuitItem) {
        quit(app);
    }
}

void on_tray_event(const fw::AppHandle& app, const fw::TrayEvent& event) {
    using Kind = fw::TrayEvent::Kind;
    using Button = fw::TrayEvent::Button;
    // Only the release of the left button counts, so the press and release of one click do not
    // both show the window. The left button is free for this because the tray is created with
    // menu_on_left_click off.
    const bool left_up = event.kind == Kind::Click && event.button == Button::Left &&
                         event.state == fw::TrayEvent::ButtonState::Up;
    const bool left_double = event.kind == Kind::DoubleClick && event.button == Button::Left;
    if (left_up || left_double) show_main_window(app);
}

}  // namespace tamo::app
