#include "platform/gtk/gtk_activation_env.hpp"

#include <cstdlib>

#include "deeplink/handover_payload.hpp"

namespace tamo::platform::gtk {

std::string activation_token_from_environment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && deeplink::valid_activation_token(value)) return value;
    }
    return {};
}

std::string take_activation_token_from_environment() {
    std::string token = activation_token_from_environment();
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
    return token;
}

}  // namespace tamo::platform::gtk
