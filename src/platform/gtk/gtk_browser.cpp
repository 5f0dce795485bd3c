#include "platform/gtk/gtk_browser.hpp"

#include <gio/gio.h>

#include "platform/gtk/gtk_gobject_ptr.hpp"

namespace tamo::platform::gtk {

Status open_in_browser(const std::string& url) {
    // Only web addresses: the scheme chooses the program that runs.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("not a web address: " + url);
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return {};
    GErrorPtr error(raw);
    return fail(error ? error->message : "no program opens web addresses");
}

}  // namespace tamo::platform::gtk
