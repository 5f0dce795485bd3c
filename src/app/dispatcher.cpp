#include "app/dispatcher.hpp"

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
    if (name == kCheckCommand) {
        // The arguments are ignored; the task reads only the built-in settings.
        (void)app.spawn([&shell, reply] { update::check_native_update(update_context(shell), page_reply(reply)); });
        return true;
    }
    if (name == kInstallCommand) {
        (void)app.spawn([&shell, app, reply] {
            auto events = [app](std::string_view event, const std::string& payload) {
                (void)app.events().emit(event, payload);
            };
            if (!shell.os.install) return reply.reject("installing updates is not available");
            update::install_native_update(update_context(shell), *shell.os.install, page_reply(reply), events);
        });
        return true;
    }
    return false;
}

}  // namespace tamo::app
