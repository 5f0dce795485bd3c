/*
 * Switches launch at login by writing, removing and reading one desktop entry file. The
 * constructor only works out the path; enable renders the stored entry to disk, and is_enabled
 * parses what the file holds at that moment, so a change made by the desktop counts.
 */
#include "platform/gtk/gtk_xdg_autostart.hpp"

#include "platform/gtk/gtk_desktop_entry.hpp"
#include "platform/gtk/gtk_small_files.hpp"

namespace tamo::platform::gtk {

std::string autostart_exec(const autostart::AutostartEntry& entry) {
    std::string exec = quote_exec_arg(entry.app_path);
    for (const auto& arg : entry.args) exec += " " + quote_exec_arg(arg);
    return exec;
}

std::string autostart_file(const autostart::AutostartEntry& entry) {
    // Exec is encoded twice: each argument is quoted for the command line first, then the joined
    // line is escaped as a desktop entry value. A reader undoes these in reverse, so the order
    // matters.
    return render_group(kDesktopEntryGroup, {
                                                {"Type", "Application"},
                                                {"Name", escape_value(entry.app_name)},
                                                {"Exec", escape_value(autostart_exec(entry))},
                                                {"X-GNOME-Autostart-enabled", "true"},
                                            });
}

bool autostart_file_enabled(std::string_view text) {
    const auto keys = read_group(text);
    if (!keys) return false;
    auto flag = [&](std::string_view key) -> std::optional<bool> {
        const auto it = keys->find(key);
        return it == keys->end() ? std::nullopt : parse_bool(it->second);
    };
    // A missing key gives nullopt, which equals neither true nor false, so an entry with neither
    // key counts as enabled.
    return flag("X-GNOME-Autostart-enabled") != false && flag("Hidden") != true;
}

XdgAutostart::XdgAutostart(const std::filesystem::path& config_home, std::string_view identifier,
                           autostart::AutostartEntry entry)
    : file_(config_home / "autostart" / (std::string(identifier) + ".desktop")), entry_(std::move(entry)) {}

Status XdgAutostart::enable() {
    if (auto made = make_dirs(file_.parent_path()); !made) return made;
    return write_file_atomically(file_, autostart_file(entry_));
}

Status XdgAutostart::disable() {
    return remove_file(file_);
}

Result<bool> XdgAutostart::is_enabled() {
    auto text = read_small_file(file_);
    if (!text) return std::unexpected(text.error());
    // A read that succeeds but holds no text means off, not an error.
    return text->has_value() && autostart_file_enabled(**text);
}

}  // namespace tamo::platform::gtk
