#pragma once
// Launch at login: one per-user Run value, plus the user's on/off switch
// for it under StartupApproved.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "registry/registry.hpp"

namespace tamo::autostart {

inline constexpr const char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char kApprovalKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

struct AutostartEntry {
    std::string app_name;  // registry value name: the product name
    std::string app_path;  // full path of the running executable
    std::vector<std::string> args;
};

// "\"<app_path>\" <args joined with spaces>" — with no args it ends with one space.
std::string command_line(const AutostartEntry& entry);

// The approval value `enable` writes: 02 followed by eleven zero bytes.
Bytes approved_value();

// The three operations of launch at login, whatever the OS keeps them in.
class LaunchAtLogin {
public:
    virtual ~LaunchAtLogin() = default;
    virtual Status enable() = 0;
    virtual Status disable() = 0;
    virtual Result<bool> is_enabled() = 0;
};

// Windows: the Run value and its StartupApproved switch.
class RegistryAutostart final : public LaunchAtLogin {
public:
    RegistryAutostart(registry::Registry& reg, AutostartEntry entry) : reg_(reg), entry_(std::move(entry)) {}

    Status enable() override;
    Status disable() override;
    Result<bool> is_enabled() override;

    const AutostartEntry& entry() const { return entry_; }

private:
    registry::Registry& reg_;
    AutostartEntry entry_;
};

}  // namespace tamo::autostart
