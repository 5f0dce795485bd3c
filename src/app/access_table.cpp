#include "app/access_table.hpp"

namespace tamo::app {

fw::AccessTable shell_access_table(const UrlPattern& service_origin) {
    constexpr const char* kCommands[] = {
        "plugin:notification|is_permission_granted",
        "plugin:notification|notify",
        "plugin:notification|request_permission",
        "check_native_update",
        "install_native_update",
        "plugin:event|listen",
        "plugin:event|unlisten",
    };
    fw::AccessTable table;
    for (const char* command : kCommands) {
        table.push_back(fw::Grant{command, fw::OriginRule::remote(service_origin), {"main"}, {"main"}});
    }
    return table;
}

}  // namespace tamo::app
