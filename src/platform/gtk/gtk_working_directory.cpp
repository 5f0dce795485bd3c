/*
 * Reads the current folder through an error code and turns a failure or a non-UTF-8 path into an
 * empty string.
 */
#include "platform/gtk/gtk_working_directory.hpp"

#include <filesystem>
#include <system_error>

#include "base/utf8.hpp"

namespace tamo::platform::gtk {

std::string working_directory() {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec).string();
    return (ec || !is_valid_utf8(cwd)) ? std::string() : cwd;
}

}  // namespace tamo::platform::gtk
