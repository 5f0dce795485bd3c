#include "platform/gtk/gtk_context_menu.hpp"

#include <clocale>
#include <string>
#include <vector>

#include "framework/firewall.hpp"
#include "platform/gtk/gtk_menu_words.hpp"

namespace tamo::platform::gtk {
namespace {

constexpr const char* kRelabelled = "tamo-menu-words";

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

bool speaks_russian() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    return desktop_speaks_russian(names, messages != nullptr ? messages : "C");
}

void watch_menu(GtkWidget* menu);

// The items of a menu being shown: each English label the engine left gets
// its word. The item keeps its action (and a check item its state): only
// the text changes.
void relabel(GtkWidget* menu) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = children; i != nullptr; i = i->next) {
        if (!GTK_IS_MENU_ITEM(i->data)) continue;
        GtkMenuItem* item = GTK_MENU_ITEM(i->data);
        const gchar* label = gtk_menu_item_get_label(item);
        if (const MenuWord* word = label != nullptr ? menu_word_for(label) : nullptr) {
            const std::string msgid(word->gtk_msgid);
            const std::string context(word->gtk_context);
            const gchar* translated = msgid.empty() ? ""
                                      : context.empty()
                                          ? g_dgettext("gtk30", msgid.c_str())
                                          : g_dpgettext2("gtk30", context.c_str(), msgid.c_str());
            const std::string text(menu_label(*word, translated));
            // The engine's items are made from a menu model: their text is
            // a property of theirs, which the label and the accessible name
            // follow.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(item), "text") != nullptr) {
                g_object_set(item, "text", text.c_str(), nullptr);
            } else {
                gtk_menu_item_set_label(item, text.c_str());
            }
        }
        // A submenu fills itself when first shown.
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(item)) watch_menu(submenu);
    }
    g_list_free(children);
}

void on_menu_show(GtkWidget* menu, gpointer) {
    fw::firewall("context-menu words", [&] { relabel(menu); });
}

void watch_menu(GtkWidget* menu) {
    if (g_object_get_data(G_OBJECT(menu), kRelabelled) != nullptr) return;
    g_object_set_data(G_OBJECT(menu), kRelabelled, GINT_TO_POINTER(1));
    // After GTK's own handler, which fills a submenu from its model.
    g_signal_connect_after(menu, "show", G_CALLBACK(on_menu_show), nullptr);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer russian) {
    return fw::firewall("context-menu", gboolean{FALSE}, [&]() -> gboolean {
        std::vector<WebKitContextMenuItem*> gone;
        for (GList* i = webkit_context_menu_get_items(menu); i != nullptr; i = i->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
            if (left_out(webkit_context_menu_item_get_stock_action(item))) gone.push_back(item);
        }
        for (WebKitContextMenuItem* item : gone) webkit_context_menu_remove(menu, item);
        // The engine has made the (still empty) menu it is about to show and
        // attached it to the view; its items exist once it is shown. Only
        // their labels hold the words of the engine's own items (such as
        // "Copy Link with Highlight"), which no stock action names.
        if (russian != nullptr) {
            GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(view));
            for (GList* i = menus; i != nullptr; i = i->next) watch_menu(GTK_WIDGET(i->data));
        }
        return FALSE;  // the menu shows
    });
}

}  // namespace

void filter_context_menu(WebKitWebView* view) {
    // The desktop's language is the process's: read once.
    static const bool russian = speaks_russian();
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu),
                     russian ? GINT_TO_POINTER(1) : nullptr);
}

}  // namespace tamo::platform::gtk
