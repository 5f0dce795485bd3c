#pragma once
// The engine's right-click menu, without what cannot work in a shell of one
// window: "Open Link in New Window" does what a click on a link with
// target=_blank does (the navigation policy decides: the service's page in
// the window, another site in the browser); opening an image, a video, an
// audio or a frame "in a new window" is left out, as there is no such
// window and the page must not be replaced by the file. Spelling
// suggestions stay (the engine adds them while spell checking is on).
#include <webkit2/webkit2.h>

namespace tamo::platform::gtk {

// Connects the filter to `view`'s "context-menu" signal.
void filter_context_menu(WebKitWebView* view);

}  // namespace tamo::platform::gtk
