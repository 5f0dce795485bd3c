// The "autostart" service: the page's launch-at-login commands. The tray
// menu's check item uses the same `os.autostart` (tray.cpp).
#include <memory>

#include "app/service_replies.hpp"
#include "app/services.hpp"

namespace tamo::app {
namespace {

class AutostartService final : public fw::Service {
public:
    explicit AutostartService(Shell& shell) : shell_(shell) {}

    void handle(std::string_view command, const fw::Invocation&, fw::Reply reply) override {
        auto* autostart = shell_.os.autostart.get();
        if (autostart == nullptr) return reply.reject("launch at login is not available");
        if (command == "enable") return answer(autostart->enable(), reply);
        if (command == "disable") return answer(autostart->disable(), reply);
        if (command != "is_enabled") return not_found("autostart", command, reply);
        auto enabled = autostart->is_enabled();
        if (!enabled) return reply.reject(enabled.error().message);
        reply.resolve(*enabled);
    }

private:
    Shell& shell_;
};

}  // namespace

std::unique_ptr<fw::Service> make_autostart_service(Shell& shell) {
    return std::make_unique<AutostartService>(shell);
}

}  // namespace tamo::app
