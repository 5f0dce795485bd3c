#pragma once
// A window and its one web view, created under one label.
#include <string>

#include "base/url.hpp"

namespace tamo::fw {

struct WindowConfig {
    std::string label;
    bool create_at_start = true;
    Url url;  // the web view's start address
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool center = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focused = true;
    bool decorations = true;
    bool shadow = true;
    bool skip_taskbar = false;
    bool devtools = false;
    bool incognito = false;
    bool zoom_hotkeys = false;
    bool browser_extensions = false;
    bool drag_drop = true;
};

}  // namespace tamo::fw
