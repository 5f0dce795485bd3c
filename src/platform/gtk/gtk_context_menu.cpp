#include "platform/gtk/gtk_context_menu.hpp"

#include <vector>

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {
namespace {

bool left_out(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    return fw::firewall("context-menu", gboolean{FALSE}, [&]() -> gboolean {
        std::vector<WebKitContextMenuItem*> gone;
        for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
            if (left_out(webkit_context_menu_item_get_stock_action(item))) gone.push_back(item);
        }
        for (WebKitContextMenuItem* item : gone) webkit_context_menu_remove(menu, item);
        return FALSE;  // the menu shows
    });
}

}  // namespace

void filter_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace tamo::platform::gtk
