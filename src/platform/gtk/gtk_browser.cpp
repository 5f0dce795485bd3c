#include "platform/gtk/gtk_browser.hpp"

#include <gio/gio.h>

#include <string>

namespace tamo::platform::gtk {

Status open_in_browser(const std::string& url) {
    // Only web addresses: the scheme chooses the program that runs.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("not a web address");
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    std::string message = error != nullptr ? error->message : "no program opens web addresses";
    if (error != nullptr) g_error_free(error);
    return fail(message);
}

}  // namespace tamo::platform::gtk
