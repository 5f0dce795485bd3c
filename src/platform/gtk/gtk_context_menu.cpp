#include "platform/gtk/gtk_context_menu.hpp"

#include <string>
#include <vector>

#include "framework/firewall.hpp"
#include "platform/gtk/gtk_webview.hpp"

namespace tamo::platform::gtk {
namespace {

// What the replaced item opens, and in which view.
struct LinkTarget {
    WebKitWebView* view;  // weak: cleared if the view goes first
    std::string uri;
};

void forget_view(gpointer data, GObject*) {
    static_cast<LinkTarget*>(data)->view = nullptr;
}

void free_target(gpointer data, GClosure*) {
    auto* target = static_cast<LinkTarget*>(data);
    if (target->view != nullptr) g_object_weak_unref(G_OBJECT(target->view), &forget_view, target);
    delete target;
}

void open_link(GSimpleAction*, GVariant*, gpointer data) {
    fw::firewall("open link in new window", [&] {
        const auto* target = static_cast<LinkTarget*>(data);
        fw::WebviewHost* host = webview_host(target->view);
        // The user chose it: a gesture, as a click on the link would be.
        if (host != nullptr) host->new_window_requested(target->uri, true);
    });
}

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

// The engine's own label (in the user's language) for the item replaced.
std::string label_of(WebKitContextMenuItem* item) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const gchar* label = action != nullptr ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return label != nullptr ? label : "Open Link in New Window";
}

WebKitContextMenuItem* open_link_item(WebKitWebView* view, WebKitContextMenuItem* engines, const std::string& uri) {
    GSimpleAction* action = g_simple_action_new("tamo-open-link-in-new-window", nullptr);
    auto* target = new LinkTarget{view, uri};
    g_object_weak_ref(G_OBJECT(view), &forget_view, target);
    g_signal_connect_data(action, "activate", G_CALLBACK(open_link), target, &free_target, GConnectFlags{});
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), label_of(engines).c_str(),
                                                                            nullptr);
    g_object_unref(action);
    return item;
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
    return fw::firewall("context-menu", gboolean{FALSE}, [&]() -> gboolean {
        std::vector<WebKitContextMenuItem*> items;
        for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
            items.push_back(WEBKIT_CONTEXT_MENU_ITEM(i->data));
        }
        const gchar* link = hit != nullptr ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
        guint position = 0;
        for (WebKitContextMenuItem* item : items) {
            const auto action = webkit_context_menu_item_get_stock_action(item);
            if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW && link != nullptr) {
                webkit_context_menu_insert(menu, open_link_item(view, item, link), static_cast<gint>(position));
                webkit_context_menu_remove(menu, item);
                ++position;
                continue;
            }
            if (left_out(action) || action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) {
                webkit_context_menu_remove(menu, item);
                continue;
            }
            ++position;
        }
        return FALSE;  // the menu shows
    });
}

}  // namespace

void filter_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace tamo::platform::gtk
