#include "platform/gtk/gtk_activation.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace tamo::platform::gtk {

void give_activation_token(GtkWindow* window, const std::string& token) {
    if (token.empty()) return;
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
        return;
    }
#endif
    gtk_window_set_startup_id(window, token.c_str());
}

}  // namespace tamo::platform::gtk
