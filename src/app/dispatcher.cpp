#include "app/dispatcher.hpp"

#include <exception>
#include <string>
#include <utility>

#include "update/updater.hpp"

namespace tamo::app {
namespace {

update::Reply page_reply(const fw::Reply& reply) {
    return [reply](Result<std::string> result) {
        if (result) {
            reply.resolve_json_text(std::move(*result));
        } else {
            reply.reject(result.error().message);
        }
    };
}

}  // namespace

std::string task_failure_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(kTaskFailedText) + ": " + e.what();
    } catch (...) {
        return kTaskFailedText;
    }
}

void start_update_task(const Spawn& spawn, std::function<void()> task, const fw::Reply& reply) {
    // The page's call stays open until the task answers: every way out of
    // the task answers it. The first answer wins, so one given before the
    // exception stands.
    auto guarded = [task = std::move(task), reply] {
        try {
            task();
        } catch (...) {
            reply.reject(task_failure_text(std::current_exception()));
        }
    };
    if (auto spawned = spawn(std::move(guarded)); !spawned) reply.reject(spawned.error().message);
}

update::UpdateContext update_context(const Shell& shell) {
    std::vector<std::string> args;
    if (!shell.os.args.empty()) args.assign(shell.os.args.begin() + 1, shell.os.args.end());
    return update::UpdateContext{
        .settings = shell.updater,
        .package = update::PackageInfo{shell.config.product_name, shell.config.version},
        .target = update::build_target(),
        .process = update::ProcessInfo{shell.os.executable_path, std::move(args)},
        .http = shell.os.http,
        .advise_package_buffer = shell.os.buffer_advice,
    };
}

bool dispatch(Shell& shell, fw::AppHandle& app, const fw::Invocation& invocation, const fw::Reply& reply) {
    const std::string& name = invocation.command;
    const Spawn spawn = [&app](std::function<void()> task) { return app.spawn(std::move(task)); };
    if (name == kCheckCommand) {
        // The arguments are ignored; the task reads only the built-in settings.
        start_update_task(
            spawn, [&shell, reply] { update::check_native_update(update_context(shell), page_reply(reply)); },
            reply);
        return true;
    }
    if (name == kInstallCommand) {
        start_update_task(
            spawn,
            [&shell, app, reply] {
                auto events = [app](std::string_view event, const std::string& payload) {
                    (void)app.events().emit(event, payload);
                };
                if (!shell.os.install) return reply.reject("installing updates is not available");
                update::install_native_update(update_context(shell), *shell.os.install, page_reply(reply),
                                              events);
            },
            reply);
        return true;
    }
    return false;
}

}  // namespace tamo::app
