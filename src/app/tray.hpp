#pragma once
// The tray icon and its three-item menu.
#include <optional>
#include <string>

#include "autostart/autostart.hpp"
#include "framework/app.hpp"

namespace tamo::app {

inline constexpr const char kTrayId[] = "tamo";
inline constexpr const char kTrayMenuId[] = "tray";
inline constexpr const char kOpenItem[] = "open";
inline constexpr const char kAutostartItem[] = "autostart";
inline constexpr const char kQuitItem[] = "quit";
inline constexpr const char kOpenText[] = "Открыть Tamo";
inline constexpr const char kAutostartText[] = "Запускать при входе";
inline constexpr const char kQuitText[] = "Выйти";
inline constexpr const char kTrayTooltip[] = "Tamo";

// The setup hook's first part (run.cpp): the items (the check mark from `is_enabled`, a
// failure counting as off), the menu, the tray with its handlers. The first
// failure is returned.
Status create_tray(const fw::AppHandle& app, autostart::LaunchAtLogin& autostart,
                   std::optional<fw::Image> icon);

void on_menu_event(const fw::AppHandle& app, autostart::LaunchAtLogin& autostart, const std::string& item_id);
void on_tray_event(const fw::AppHandle& app, const fw::TrayEvent& event);

}  // namespace tamo::app
