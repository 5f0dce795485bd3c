#include "framework/access_table.hpp"

namespace tamo::fw {

AccessTable shell_access_table(const UrlPattern& service_origin) {
    constexpr const char* kCommands[] = {
        "plugin:notification|is_permission_granted",
        "plugin:notification|notify",
        "plugin:notification|request_permission",
        "check_native_update",
        "install_native_update",
        "plugin:event|listen",
        "plugin:event|unlisten",
    };
    AccessTable table;
    for (const char* command : kCommands) {
        table.push_back(Grant{command, OriginRule::remote(service_origin), {"main"}, {"main"}});
    }
    return table;
}

}  // namespace tamo::fw
