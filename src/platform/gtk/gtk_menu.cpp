#include "platform/gtk/gtk_menu.hpp"

#include "framework/firewall.hpp"

namespace tamo::platform::gtk {

GtkMenus::~GtkMenus() {
    // Items first: destroying a menu would destroy the items inside it.
    for (auto& [id, item] : items_) {
        if (item->handler != 0) g_signal_handler_disconnect(item->widget.get(), item->handler);
    }
    items_.clear();
    menus_.clear();
}

Status GtkMenus::create_item(const fw::MenuItemSpec& desc) {
    auto item = std::make_unique<Item>();
    item->id = desc.id;
    item->host = &host_;
    item->check = desc.check;
    GtkWidget* widget = desc.check ? gtk_check_menu_item_new_with_label(desc.text.c_str())
                                   : gtk_menu_item_new_with_label(desc.text.c_str());
    if (widget == nullptr) return fail("cannot create the menu item " + desc.id);
    item->widget = WidgetRef(widget);
    if (desc.check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), desc.checked ? TRUE : FALSE);
    gtk_widget_set_sensitive(widget, desc.enabled ? TRUE : FALSE);
    gtk_widget_show(widget);
    // Connected after the initial mark, so making the item reports nothing.
    item->handler = g_signal_connect(widget, "activate", G_CALLBACK(&GtkMenus::on_activate), item.get());
    items_.emplace(desc.id, std::move(item));
    return {};
}

Status GtkMenus::set_checked(const std::string& item_id, bool checked) {
    Item& item = *items_.at(item_id);
    // GTK changes a check item's mark by activating it, which would look
    // like the user's choice: the handler is blocked meanwhile.
    g_signal_handler_block(item.widget.get(), item.handler);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget.get()), checked ? TRUE : FALSE);
    g_signal_handler_unblock(item.widget.get(), item.handler);
    return {};
}

Status GtkMenus::create_menu(const std::string& menu_id, const std::vector<std::string>& item_ids) {
    // A widget has one parent.
    for (const auto& id : item_ids) {
        if (items_.at(id)->in_menu) return fail("the menu item " + id + " is in another menu");
    }
    WidgetRef menu(gtk_menu_new());
    if (!menu) return fail("cannot create the menu " + menu_id);
    for (const auto& id : item_ids) {
        auto& item = *items_.find(id)->second;
        gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), item.widget.get());
        item.in_menu = true;
    }
    gtk_widget_show(menu.get());
    menus_.emplace(menu_id, std::move(menu));
    return {};
}

GtkMenu* GtkMenus::menu(const std::string& menu_id) const {
    auto it = menus_.find(menu_id);
    return it == menus_.end() ? nullptr : GTK_MENU(it->second.get());
}

void GtkMenus::on_activate(GtkMenuItem*, gpointer data) {
    fw::firewall("menu activate", [&] {
        const auto& item = *static_cast<Item*>(data);
        item.host->menu_event(item.id);
    });
}

}  // namespace tamo::platform::gtk
