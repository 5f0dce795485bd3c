// The "updater" service: the update settings, checked at start.
#include <memory>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "update/settings.hpp"

namespace tamo::app {
namespace {

class UpdaterService final : public fw::Service {
public:
    explicit UpdaterService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle&, const nlohmann::json& settings) override {
        auto parsed = update::parse_updater_settings(settings);
        if (!parsed) return fail("invalid updater settings: " + parsed.error().message);
        if (auto secure = update::check_secure_endpoints(*parsed); !secure) {
            return fail("invalid updater settings: " + secure.error().message);
        }
        shell_.updater = std::move(*parsed);
        return {};
    }

    // The page drives updates through the shell's own two commands only.
    void handle(std::string_view command, const fw::Invocation&, fw::Reply reply) override {
        not_found("updater", command, reply);
    }

private:
    Shell& shell_;
};

}  // namespace

std::unique_ptr<fw::Service> make_updater_service(Shell& shell) {
    return std::make_unique<UpdaterService>(shell);
}

}  // namespace tamo::app
