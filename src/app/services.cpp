/*
 * Holds the shell's page-facing services, each built around a reference to the one Shell.
 * Construction only stores that reference; init fills the shared state, and handle answers the
 * page's commands from it. The deep-link init makes the state that the single-instance callback
 * later feeds with a later start's arguments, and the updater init leaves its settings in the
 * Shell. Operating-system objects are looked up at the time of use, and a null one is answered for
 * in each place.
 */
#include "app/services.hpp"

#include <string>

#include "app/main_window.hpp"
#include "framework/page_scripts.hpp"
#include "notify/options.hpp"
#include "notify/toast.hpp"

namespace tamo::app {
namespace {

// The reply carries both names: service "updater" with command "check" gives "Command
// plugin:updater|check not found".
void not_found(std::string_view service, std::string_view command, const fw::Reply& reply) {
    reply.reject("Command plugin:" + std::string(service) + "|" + std::string(command) + " not found");
}

// For commands with no result of their own: the page sees null or a rejection, so a failed
// operation is never mistaken for a finished one.
void answer(const Status& s, const fw::Reply& reply) {
    if (s) {
        reply.resolve(nullptr);
    } else {
        reply.reject(s.error().message);
    }
}

class NotificationService final : public fw::Service {
public:
    explicit NotificationService(Shell& shell) : shell_(shell) {}

    // Permission questions get fixed answers without asking the system. A notify body that cannot
    // be parsed is rejected before any task is started.
    void handle(std::string_view command, const fw::Invocation& invocation, fw::Reply reply) override {
        if (command == "is_permission_granted") return reply.resolve(true);
        if (command == "request_permission") return reply.resolve("granted");
        if (command != "notify") return not_found("notification", command, reply);

        auto options = notify::parse_options(invocation.body.json);
        if (!options) return reply.reject(options.error().message);
        auto content = notify::toast_content(*options, shell_.config.product_name);
        // Answered once the toast is handed over; showing it is silent either way.
        auto notifier = shell_.os.notifier;
        // The task owns copies of the notifier and the content, since this call may have returned
        // before it runs. This is also the one use of app_, so init must have run first.
        if (notifier) {
            (void)app_->spawn([notifier, content = std::move(content)] { notifier->show(content); });
        }
        // Reached without a notifier as well, so a resolved reply does not tell the page that a
        // toast appeared.
        reply.resolve(nullptr);
    }

    Status init(fw::AppHandle& app, const nlohmann::json&) override {
        app_.emplace(app);
        return {};
    }

    std::string_view page_script() const override { return fw::notification_page_script(); }

private:
    Shell& shell_;
    // Empty until init, because the application handle does not exist for the service at
    // construction.
    std::optional<fw::AppHandle> app_;
};

class SingleInstanceService final : public fw::Service {
public:
    explicit SingleInstanceService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle& app, const nlohmann::json&) override {
        // Without a channel from the system there is nothing to claim, and the start goes on as an
        // ordinary one.
        if (!shell_.os.instance) return {};
        auto& si = shell_.single_instance;
        // Ownership of the channel moves out of os.instance here; from now on it is reached
        // through single_instance. The callback copies the application handle because it outlives
        // this call's reference.
        si = std::make_unique<deeplink::SingleInstance>(
            std::move(shell_.os.instance),
            [app](const std::vector<std::string>&, const std::string&) { show_main_window(app); });
        // Installed before start, so that it is in place once hand-overs can come in. The null
        // check covers the time before the deep-link init has made its state.
        si->set_apply_args([this](std::span<const std::string> args) {
            if (shell_.deep_links) shell_.deep_links->handle_command_line(args);
        });
        // Three outcomes: an error fails this init, true means another instance took the arguments
        // over, and false means this one is the running instance.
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
};

class DeepLinkService final : public fw::Service {
public:
    explicit DeepLinkService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle& app, const nlohmann::json& settings) override {
        std::vector<std::string> schemes;
        // The settings must be an object, or value throws. A missing /desktop/schemes gives an
        // empty list and the service starts without schemes; a lone string there is iterated as a
        // list of one.
        const auto list = settings.value("/desktop/schemes"_json_pointer, nlohmann::json::array());
        for (const auto& s : list) {
            if (!s.is_string()) return fail("invalid deep-link settings: schemes must be strings");
            schemes.push_back(s.get<std::string>());
        }
        // The state must exist before the command line is applied below, and before the page asks
        // for get_current, which uses it without a null check.
        shell_.deep_links = std::make_unique<deeplink::DeepLinkState>(
            std::move(schemes),
            [app](std::string_view event, const std::string& payload) { (void)app.events().emit(event, payload); });
        // No listener yet: this only fills the current address list.
        shell_.deep_links->handle_command_line(shell_.os.args);
        return {};
    }

    void handle(std::string_view command, const fw::Invocation& invocation, fw::Reply reply) override {
        if (command == "get_current") {
            auto current = shell_.deep_links->current();
            // Null tells the page that there is no current address; otherwise it gets an array of
            // strings, even for a single address.
            if (!current) return reply.resolve(nullptr);
            nlohmann::json list = nlohmann::json::array();
            for (const auto& url : *current) list.push_back(url.href());
            return reply.resolve(list);
        }
        // Unknown names are turned away before the arguments are looked at, so they get "not
        // found" whatever their body holds.
        if (command != "register" && command != "unregister" && command != "is_registered") {
            return not_found("deep-link", command, reply);
        }
        const auto& args = invocation.body.json;
        // The order of the tests matters: indexing a const JSON value is only valid on an object
        // that has the key, so both are established before the type is read.
        if (!args.is_object() || !args.contains("protocol") || !args["protocol"].is_string()) {
            return reply.reject("invalid args `protocol` for command `" + std::string(command) +
                                "`: expected a string");
        }
        auto* schemes = shell_.os.schemes.get();
        if (schemes == nullptr) return reply.reject("scheme registration is not available");
        const auto protocol = args["protocol"].get<std::string>();
        if (command == "register") return answer(schemes->register_scheme(protocol), reply);
        if (command == "unregister") return answer(schemes->unregister_scheme(protocol), reply);
        auto registered = schemes->is_registered(protocol);
        // A failed query is rejected rather than resolved as false, so the page can tell "not
        // registered" from "could not find out".
        if (!registered) return reply.reject(registered.error().message);
        reply.resolve(*registered);
    }

private:
    Shell& shell_;
};

class AutostartService final : public fw::Service {
public:
    explicit AutostartService(Shell& shell) : shell_(shell) {}

    void handle(std::string_view command, const fw::Invocation&, fw::Reply reply) override {
        auto* autostart = shell_.os.autostart.get();
        // Tested before the command name, so without a launch-at-login backend even an unknown
        // command gets this answer.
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

class UpdaterService final : public fw::Service {
public:
    explicit UpdaterService(Shell& shell) : shell_(shell) {}

    Status init(fw::AppHandle&, const nlohmann::json& settings) override {
        auto parsed = update::parse_updater_settings(settings);
        if (!parsed) return fail("invalid updater settings: " + parsed.error().message);
        if (auto secure = update::check_secure_endpoints(*parsed); !secure) {
            return fail("invalid updater settings: " + secure.error().message);
        }
        // Stored only after both parsing and the endpoint check have passed; a failed init leaves
        // the Shell's settings as they were.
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

std::unique_ptr<fw::Service> make_notification_service(Shell& shell) {
    return std::make_unique<NotificationService>(shell);
}
std::unique_ptr<fw::Service> make_single_instance_service(Shell& shell) {
    return std::make_unique<SingleInstanceService>(shell);
}
std::unique_ptr<fw::Service> make_deep_link_service(Shell& shell) { return std::make_unique<DeepLinkService>(shell); }
std::unique_ptr<fw::Service> make_autostart_service(Shell& shell) { return std::make_unique<AutostartService>(shell); }
std::unique_ptr<fw::Service> make_updater_service(Shell& shell) { return std::make_unique<UpdaterService>(shell); }

}  // namespace tamo::app
