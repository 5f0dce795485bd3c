// The "notification" service: the page's notification commands.
#include <memory>
#include <optional>
#include <string>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "framework/page_scripts.hpp"
#include "notify/options.hpp"
#include "notify/toast.hpp"

namespace tamo::app {
namespace {

class NotificationService final : public fw::Service {
public:
    explicit NotificationService(Shell& shell) : shell_(shell) {}

    void handle(std::string_view command, const fw::Invocation& invocation, fw::Reply reply) override {
        if (command == "is_permission_granted") return reply.resolve(true);
        if (command == "request_permission") return reply.resolve("granted");
        if (command != "notify") return not_found("notification", command, reply);

        auto options = notify::parse_options(invocation.body.json);
        if (!options) return reply.reject(options.error().message);
        auto content = notify::toast_content(*options, shell_.config.product_name);
        // Answered once the toast is handed over; showing it is silent either way.
        auto notifier = shell_.os.notifier;
        if (notifier) {
            (void)app_->spawn([notifier, content = std::move(content)] { notifier->show(content); });
        }
        reply.resolve(nullptr);
    }

    Status init(fw::AppHandle& app, const nlohmann::json&) override {
        app_.emplace(app);
        return {};
    }

    std::string_view page_script() const override { return fw::notification_page_script(); }

private:
    Shell& shell_;
    std::optional<fw::AppHandle> app_;
};

}  // namespace

std::unique_ptr<fw::Service> make_notification_service(Shell& shell) {
    return std::make_unique<NotificationService>(shell);
}

}  // namespace tamo::app
