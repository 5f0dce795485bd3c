/*
 * Keeps launch at login in two per-user registry values of the same name: the Run value holds the
 * command, the approval value can switch it off. enable writes both, disable removes only the
 * first, and is_enabled needs the first present and the second not objecting.
 */
#include "autostart/autostart.hpp"

#include <algorithm>

namespace tamo::autostart {

using registry::Access;
using registry::Hive;
using registry::ValueType;

std::string command_line(const AutostartEntry& entry) {
    // The quotes keep a path with spaces in one piece; the arguments are joined as they stand.
    std::string line = "\"" + entry.app_path + "\" ";
    for (std::size_t i = 0; i < entry.args.size(); ++i) {
        if (i != 0) line += ' ';
        line += entry.args[i];
    }
    return line;
}

Bytes approved_value() {
    // Bytes 4 to 11 stay zero, which is what is_enabled takes as approved.
    Bytes value(12, 0);
    value[0] = 0x02;
    return value;
}

Status RegistryAutostart::enable() {
    {
        auto run = reg_.open(Hive::CurrentUser, kRunKey, Access::SetValue);
        if (!run) return std::unexpected(run.error());
        auto set = (*run)->set(entry_.app_name, registry::string_value(command_line(entry_)));
        if (!set) return set;
    }
    // A missing approval key is normal on older systems: the Run value alone
    // then decides.
    auto approval = reg_.open(Hive::CurrentUser, kApprovalKey, Access::SetValue);
    if (!approval) return {};
    // Overwrites an earlier "off", which would otherwise outlast the new Run value.
    return (*approval)->set(entry_.app_name, registry::Value{ValueType::Binary, approved_value()});
}

Status RegistryAutostart::disable() {
    auto run = reg_.open(Hive::CurrentUser, kRunKey, Access::SetValue);
    if (!run) return std::unexpected(run.error());
    return (*run)->remove(entry_.app_name);
}

Result<bool> RegistryAutostart::is_enabled() {
    bool present = false;
    {
        auto run = reg_.open(Hive::CurrentUser, kRunKey, Access::Read);
        if (!run) return std::unexpected(run.error());
        // The content is not compared: a value naming another path still counts.
        auto value = (*run)->get(entry_.app_name);
        // A value that is missing or not text means not enabled, not an error; only failing to
        // open the Run key is one.
        present = value && (value->type == ValueType::Sz || value->type == ValueType::ExpandSz ||
                            value->type == ValueType::MultiSz);
    }

    bool approved = true;
    if (auto approval = reg_.open(Hive::CurrentUser, kApprovalKey, Access::Read)) {
        // No key, no value or fewer than 8 bytes leaves approved true; the size test also keeps
        // end() - 8 inside the data.
        if (auto value = (*approval)->get(entry_.app_name); value && value->data.size() >= 8) {
            approved = std::all_of(value->data.end() - 8, value->data.end(), [](auto b) { return b == 0; });
        }
    }
    return present && approved;
}

}  // namespace tamo::autostart
