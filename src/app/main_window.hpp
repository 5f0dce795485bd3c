#pragma once
// The one window, `main`: closing hides it, and show_main_window brings it
// back shown, restored and focused.
#include <string>

#include "framework/app.hpp"

namespace tamo::app {

// Show, un-minimise, focus — in that order, each failure ignored; nothing at
// all when there is no window `main` (for instance while exiting).
void show_main_window(const fw::AppHandle& app);

// The window-event hook: only a close request of `main` is acted on — the
// close is cancelled and the window hidden (a failed hide is ignored).
void on_window_event(const fw::AppHandle& app, const std::string& label, fw::WindowEvent& event);

}  // namespace tamo::app
