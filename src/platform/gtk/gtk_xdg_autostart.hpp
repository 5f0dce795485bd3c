#pragma once
// Launch at login on Linux: an XDG autostart entry
// <config home>/autostart/<identifier>.desktop whose Exec is the quoted
// executable path. Desktops switch an entry off with
// X-GNOME-Autostart-enabled=false or Hidden=true; is_enabled reads that as
// off and enable writes the entry anew.
#include <filesystem>
#include <string>
#include <string_view>

#include "autostart/autostart.hpp"

namespace tamo::platform::gtk {

// The Exec value: the quoted executable path, then each argument quoted.
std::string autostart_exec(const autostart::AutostartEntry& entry);

// The whole file `enable` writes.
std::string autostart_file(const autostart::AutostartEntry& entry);

// True when `text` is a desktop entry that is not switched off. Which
// program it starts does not matter.
bool autostart_file_enabled(std::string_view text);

class XdgAutostart final : public autostart::LaunchAtLogin {
public:
    // `config_home` is $XDG_CONFIG_HOME as resolved (xdg_dirs.hpp).
    XdgAutostart(const std::filesystem::path& config_home, std::string_view identifier,
                 autostart::AutostartEntry entry);

    Status enable() override;
    // Fails with the system's text for a missing file when there is no entry.
    Status disable() override;
    Result<bool> is_enabled() override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    autostart::AutostartEntry entry_;
};

}  // namespace tamo::platform::gtk
