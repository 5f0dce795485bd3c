// The "deep-link" service: the deep-link state and the page's
// scheme-registration commands.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/service_replies.hpp"
#include "app/services.hpp"
#include "deeplink/deep_link_state.hpp"

namespace tamo::app {
namespace {

class DeepLinkService final : public fw::Service {
public:
    explicit DeepLinkService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle& app, const nlohmann::json& settings) override {
        std::vector<std::string> schemes;
        const auto list = settings.value("/desktop/schemes"_json_pointer, nlohmann::json::array());
        for (const auto& s : list) {
            if (!s.is_string()) return fail("invalid deep-link settings: schemes must be strings");
            schemes.push_back(s.get<std::string>());
        }
        // A new address is announced as "deep-link://new-url" on the
        // application's events: to the page, and to the shell's listener
        // that navigates the main window (the setup hook in run.cpp).
        shell_.deep_links = std::make_unique<deeplink::DeepLinkState>(
            std::move(schemes), [app](std::string_view event, const std::string& payload) {
                (void)app.events().emit(event, payload);
            });
        // No listener yet: this only fills the current address list.
        shell_.deep_links->handle_command_line(shell_.os.args);
        return {};
    }

    void handle(std::string_view command, const fw::Invocation& invocation, fw::Reply reply) override {
        if (command == "get_current") {
            auto current = shell_.deep_links->current();
            if (!current) return reply.resolve(nullptr);
            nlohmann::json list = nlohmann::json::array();
            for (const auto& url : *current) list.push_back(url.href());
            return reply.resolve(list);
        }
        if (command != "register" && command != "unregister" && command != "is_registered") {
            return not_found("deep-link", command, reply);
        }
        const auto& args = invocation.body.json;
        if (!args.is_object() || !args.contains("protocol") || !args["protocol"].is_string()) {
            return reply.reject("invalid args `protocol` for command `" + std::string(command) +
                                "`: expected a string");
        }
        auto* schemes = shell_.os.schemes.get();
        if (schemes == nullptr) return reply.reject("scheme registration is not available");
        const auto protocol = args["protocol"].get<std::string>();
        // Writing or removing goes no further than our own schemes: the name
        // becomes a registry path, and other schemes belong to other programs.
        if (command != "is_registered" && !is_own_scheme(protocol)) {
            return reply.reject("the scheme `" + protocol + "` is not one of this application's schemes");
        }
        if (command == "register") return answer(schemes->register_scheme(protocol), reply);
        if (command == "unregister") return answer(schemes->unregister_scheme(protocol), reply);
        auto registered = schemes->is_registered(protocol);
        if (!registered) return reply.reject(registered.error().message);
        reply.resolve(*registered);
    }

private:
    bool is_own_scheme(const std::string& scheme) const {
        const auto& own = shell_.deep_links->schemes();
        return std::find(own.begin(), own.end(), scheme) != own.end();
    }

    Shell& shell_;
};

}  // namespace

std::unique_ptr<fw::Service> make_deep_link_service(Shell& shell) {
    return std::make_unique<DeepLinkService>(shell);
}

}  // namespace tamo::app
