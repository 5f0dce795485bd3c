#pragma once
// Menu items and menus by id, as GtkMenuItem / GtkCheckMenuItem in GtkMenus.
// Choosing an item reports its id to the host; setting a check mark from
// the program does not.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "framework/platform_host.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

class GtkMenus {
public:
    explicit GtkMenus(const fw::HostSink& host) : host_(host) {}
    ~GtkMenus();
    GtkMenus(const GtkMenus&) = delete;
    GtkMenus& operator=(const GtkMenus&) = delete;

    // The platform skeleton has checked ids and items before any of these.
    // Texts are shown as they are (an underscore is not a mnemonic). The
    // accelerator is not shown: a tray menu has no keyboard focus.
    Status create_item(const fw::MenuItemSpec& desc);
    // A check item.
    Status set_checked(const std::string& item_id, bool checked);
    // Each item can be in one menu.
    Status create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids);

    GtkMenu* menu(const std::string& menu_id) const;

private:
    struct Item {
        std::string id;
        const fw::HostSink* host = nullptr;
        WidgetRef widget;
        gulong handler = 0;
        bool check = false;
        bool in_menu = false;
    };
    static void on_activate(GtkMenuItem* widget, gpointer item);

    const fw::HostSink& host_;
    std::map<std::string, std::unique_ptr<Item>, std::less<>> items_;
    std::map<std::string, WidgetRef, std::less<>> menus_;
};

}  // namespace tamo::platform::gtk
