// The "single-instance" service: one running instance per session.
#include <memory>
#include <string>
#include <vector>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "deeplink/single_instance.hpp"

namespace tamo::app {

Result<bool> claim_single_instance(Shell& shell) {
    if (!shell.os.instance || shell.single_instance) return false;
    // Every hand-over this instance receives, on the UI thread, goes where
    // the service's init says; one that comes before waits for it.
    auto on_handover = [&shell](const deeplink::Handover& handover) {
        if (shell.handover_to) {
            shell.handover_to(handover);
        } else {
            shell.waiting_handovers.push_back(handover);
        }
    };
    shell.single_instance =
        std::make_unique<deeplink::SingleInstance>(std::move(shell.os.instance), std::move(on_handover));
    return shell.single_instance->start(shell.os.working_directory, shell.os.args, shell.os.activation_token);
}

namespace {

class SingleInstanceService final : public fw::Service {
public:
    SingleInstanceService(Shell& shell, LaterStartArrived later_start_arrived)
        : shell_(shell), later_start_arrived_(later_start_arrived) {}

    Status init(fw::AppHandle& app, const nlohmann::json&) override {
        // The shell claims before it makes anything else (run.cpp); an
        // application assembled on its own claims here.
        auto later = claim_single_instance(shell_);
        if (!later) return std::unexpected(later.error());
        // A later start has handed over; nothing of ours exists yet but the services.
        if (*later) app.cleanup_and_exit(0);

        // Hand-overs wait until the window's web view is ready and the
        // setup hook has run (a window that is still being made cannot be
        // brought forward or navigated); then the waiting ones go first.
        shell_.open_handovers = [&shell = shell_, app, arrived = later_start_arrived_] {
            shell.handover_to = [&shell, app, arrived](const deeplink::Handover& handover) {
                arrived(shell, app, handover);
            };
            auto waiting = std::move(shell.waiting_handovers);
            shell.waiting_handovers.clear();
            for (const auto& handover : waiting) shell.handover_to(handover);
        };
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
