#include "platform/gtk/gtk_tray.hpp"

#include "framework/firewall.hpp"
#include "platform/gtk/gtk_image.hpp"

namespace tamo::platform::gtk {

Result<std::unique_ptr<GtkTray>> GtkTray::create(const fw::TraySpec& desc, GtkMenus& menus,
                                                 const std::filesystem::path& icon_dir,
                                                 GDBusConnection* session_bus, const fw::HostSink& host,
                                                 std::shared_ptr<GtkUiLink> ui,
                                                 std::shared_ptr<ActivationTokens> tokens) {
    std::unique_ptr<GtkTray> self(new GtkTray());

    GtkMenu* menu = nullptr;
    if (desc.menu_id.empty()) {
        // The item is only published with a menu.
        self->own_menu_ = WidgetRef(gtk_menu_new());
        menu = GTK_MENU(self->own_menu_.get());
    } else {
        menu = menus.menu(desc.menu_id);
        if (menu == nullptr) return fail("no menu " + desc.menu_id);
    }

    // Hosts look the icon name up in the item's icon theme path.
    std::string icon_name;
    std::string icon_path;
    if (desc.icon) {
        auto file = write_png_file(*desc.icon, icon_dir, desc.id);
        if (!file) return fail("cannot write the tray icon: " + file.error().message);
        icon_name = file->stem().string();
        icon_path = file->parent_path().string();
    }

    // On the platform's session bus, which the indicator's own lookup finds
    // made (see GtkPlatform::create).
    self->activation_ = TrayActivation::watch(
        session_bus, indicator_object_path(desc.id), !desc.menu_on_left_click,
        [&host, id = desc.id](TrayActivation::Kind kind) {
            fw::TrayEvent event;
            event.kind = fw::TrayEvent::Kind::Click;
            event.button = kind == TrayActivation::Kind::Primary ? fw::TrayEvent::Button::Left
                                                                 : fw::TrayEvent::Button::Middle;
            event.state = fw::TrayEvent::ButtonState::Up;
            host.tray_event(id, event);
        },
        // For the window the host's next call shows.
        [tokens](std::string token) {
            if (tokens) tokens->keep(std::move(token));
        },
        std::move(ui));

    self->indicator_ = adopt(
        app_indicator_new(desc.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!self->indicator_) return fail("cannot create the tray icon " + desc.id);
    AppIndicator* indicator = self->indicator_.get();
    if (!icon_path.empty()) app_indicator_set_icon_theme_path(indicator, icon_path.c_str());
    // The icon's description is what screen readers and some hosts show on
    // hover; AppIndicator has no tooltip of its own.
    app_indicator_set_icon_full(indicator, icon_name.c_str(), desc.tooltip.c_str());
    app_indicator_set_title(indicator, desc.tooltip.c_str());
    app_indicator_set_menu(indicator, menu);
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(&GtkTray::on_connection),
                     self.get());
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);

    return self;
}

void GtkTray::on_connection(AppIndicator*, gboolean connected, gpointer data) {
    fw::firewall("tray connection", [&] { static_cast<GtkTray*>(data)->connected_ = connected != FALSE; });
}

GtkTray::~GtkTray() {
    if (indicator_) g_signal_handlers_disconnect_by_data(indicator_.get(), this);
    activation_.reset();
    if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
}

}  // namespace tamo::platform::gtk
