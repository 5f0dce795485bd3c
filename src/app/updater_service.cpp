// The "updater" service: the update settings, checked at start, and the
// sweep of the folders earlier updates left behind.
#include <memory>
#include <thread>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "update/leftover_folders.hpp"
#include "update/settings.hpp"

namespace tamo::app {
namespace {

class UpdaterService final : public fw::Service {
public:
    explicit UpdaterService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle& app, const nlohmann::json& settings) override {
        auto parsed = update::parse_updater_settings(settings);
        if (!parsed) return fail("invalid updater settings: " + parsed.error().message);
        if (auto secure = update::check_secure_endpoints(*parsed); !secure) {
            return fail("invalid updater settings: " + secure.error().message);
        }
        shell_.updater = std::move(*parsed);
        sweep_leftovers(app);
        return {};
    }

    // The page drives updates through the shell's own two commands only.
    void handle(std::string_view command, const fw::Invocation&, fw::Reply reply) override {
        not_found("updater", command, reply);
    }

private:
    // On a task thread, so that neither the start nor the window waits: the
    // installer that started this shell may still be running from its folder
    // for a while. Quitting never waits for it (the process ends at once).
    // Nothing to report when it fails: the next start tries again.
    void sweep_leftovers(fw::AppHandle& app) {
        auto entries = shell_.os.temp_entries;
        if (!entries) return;
        (void)app.spawn([entries, product = shell_.config.product_name] {
            (void)update::sweep_update_folders(
                *entries, product, update::SweepPlan{},
                [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
        });
    }

    Shell& shell_;
};

}  // namespace

std::unique_ptr<fw::Service> make_updater_service(Shell& shell) {
    return std::make_unique<UpdaterService>(shell);
}

}  // namespace tamo::app
