#include "platform/gtk/gtk_browser.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "base/diagnostics.hpp"
#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

Status check_web_address(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("not a web address");
    return {};
}

Status launch_default_for_uri(const std::string& uri) {
    GdkDisplay* display = gdk_display_get_default();
    GObjectPtr<GdkAppLaunchContext> context;
    if (display != nullptr) context = adopt(gdk_display_get_app_launch_context(display));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(),
                                          context ? G_APP_LAUNCH_CONTEXT(context.get()) : nullptr, &error)) {
        return {};
    }
    std::string message = error != nullptr ? error->message : "no program opens the address";
    if (error != nullptr) g_error_free(error);
    return fail(message);
}

Status open_in_browser(const std::string& url) {
    if (auto valid = check_web_address(url); !valid) return valid;
    auto opened = launch_default_for_uri(url);
    if (!opened) diagnose({"cannot open an address in the browser: ", opened.error().message});
    return opened;
}

}  // namespace tamo::platform::gtk
