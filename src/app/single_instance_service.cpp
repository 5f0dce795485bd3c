// The "single-instance" service: one running instance per session.
#include <memory>
#include <string>
#include <vector>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "deeplink/single_instance.hpp"

namespace tamo::app {
namespace {

class SingleInstanceService final : public fw::Service {
public:
    SingleInstanceService(Shell& shell, LaterStartArrived later_start_arrived)
        : shell_(shell), later_start_arrived_(later_start_arrived) {}

    Status init(fw::AppHandle& app, const nlohmann::json&) override {
        if (!shell_.os.instance) return {};
        // Every hand-over this instance receives goes to later_start_arrived.
        auto on_handover = [&shell = shell_, app, arrived = later_start_arrived_](
                               const std::vector<std::string>& args, const std::string& /*cwd*/) {
            arrived(shell, app, args);
        };
        auto& si = shell_.single_instance;
        si =
            std::make_unique<deeplink::SingleInstance>(std::move(shell_.os.instance), std::move(on_handover));
        auto later = si->start(shell_.os.working_directory, shell_.os.args);
        if (!later) return std::unexpected(later.error());
        // A later start has handed over; nothing of ours exists yet but the services.
        if (*later) app.cleanup_and_exit(0);
        return {};
    }

    void handle(std::string_view command, const fw::Invocation&, fw::Reply reply) override {
        not_found("single-instance", command, reply);
    }

private:
    Shell& shell_;
    LaterStartArrived later_start_arrived_;
};

}  // namespace

std::unique_ptr<fw::Service> make_single_instance_service(Shell& shell,
                                                          LaterStartArrived later_start_arrived) {
    return std::make_unique<SingleInstanceService>(shell, later_start_arrived);
}

}  // namespace tamo::app
