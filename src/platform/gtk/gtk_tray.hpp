#pragma once
// A tray icon as a StatusNotifierItem through Ayatana AppIndicator: the id,
// the icon (written as a PNG file into the profile folder, since the
// protocol names icons rather than carrying our pixels), the title, and the
// menu. The protocol has no tooltip of AppIndicator's, no pointer events and,
// on most desktops, no left click: the host opens the menu itself. Where the
// host does send an activation it is reported as a left click.
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "framework/platform_host.hpp"
#include "platform/gtk/gtk_activation.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"
#include "platform/gtk/gtk_menu.hpp"
#include "platform/gtk/gtk_tray_activation.hpp"
#include "platform/gtk/gtk_ui_link.hpp"

namespace tamo::platform::gtk {

class GtkTray final : public fw::PlatformTray {
public:
    static Result<std::unique_ptr<GtkTray>> create(const fw::TraySpec& desc, GtkMenus& menus,
                                                   const std::filesystem::path& icon_dir,
                                                   GDBusConnection* session_bus, const fw::HostSink& host,
                                                   std::shared_ptr<GtkUiLink> ui,
                                                   std::shared_ptr<ActivationTokens> tokens);
    // Withdraws the item from the host.
    ~GtkTray() override;
    // Whether the item is registered with the desktop's status notifier
    // watcher now, as AppIndicator reports it: none on a desktop without a
    // tray (stock GNOME), or while the panel has not started or has gone.
    bool shown() const override { return connected_; }
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

private:
    GtkTray() = default;

    // Destroyed in reverse: the watch, the indicator, then its menu.
    WidgetRef own_menu_;  // an empty menu when the tray names none
    GObjectPtr<AppIndicator> indicator_;
    std::unique_ptr<TrayActivation> activation_;
    bool connected_ = false;
    static void on_connection(AppIndicator* indicator, gboolean connected, gpointer self);
};

}  // namespace tamo::platform::gtk
