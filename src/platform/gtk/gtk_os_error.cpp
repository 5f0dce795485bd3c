#include "platform/gtk/gtk_os_error.hpp"

#include <system_error>

namespace tamo::platform::gtk {

std::string os_error_text(int code) {
    // system_category() reads the text thread-safely (strerror_r).
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tamo::platform::gtk
