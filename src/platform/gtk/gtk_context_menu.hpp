#pragma once
// The engine's right-click menu, without what cannot work in a shell of one
// window: opening an image, a video, an audio or a frame "in a new window"
// is left out, as there is no such window and the page must not be
// replaced by the file. "Open Link in New Window" stays: the engine asks
// the web view for a new view ("create"), which GtkShellWebView answers as
// a click on a link with target=_blank. Spelling suggestions stay (the
// engine adds them while spell checking is on).
//
// On a Russian desktop the items the engine's translation misses get the
// system's words (gtk_menu_words.hpp).
#include <webkit2/webkit2.h>

namespace tamo::platform::gtk {

// Connects the filter (and, on a Russian desktop, the words) to `view`'s
// "context-menu" signal.
void filter_context_menu(WebKitWebView* view);

}  // namespace tamo::platform::gtk
