#include "app/access_table.hpp"

#include <string>

namespace tamo::app {

fw::AccessTable shell_access_table(const UrlPattern& service_origin) {
    constexpr const char* kCommands[] = {
        "plugin:notification|is_permission_granted",
        "plugin:notification|notify",
        "plugin:notification|request_permission",
        "check_native_update",
        "install_native_update",
    };
    fw::AccessTable table;
    for (const char* command : kCommands) {
        table.push_back(fw::Grant{command, fw::OriginRule::remote(service_origin), {"main"}, {"main"}, {}});
    }
    // The page hears the update progress and nothing else: other events
    // (the deep-link broadcast among them) are the shell's own.
    for (const char* command : {"plugin:event|listen", "plugin:event|unlisten"}) {
        table.push_back(fw::Grant{command,
                                  fw::OriginRule::remote(service_origin),
                                  {"main"},
                                  {"main"},
                                  {std::string(kUpdateProgressEvent)}});
    }
    return table;
}

}  // namespace tamo::app
