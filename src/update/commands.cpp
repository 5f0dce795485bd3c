/*
 * Runs both commands over one shared start: an updater is built from the context and asked for a
 * newer release. The check command answers with that result, while the install command goes on to
 * download, signature check and installation, in that order. A failing step ends the run, and its
 * error text becomes the answer. Each path that returns has called `reply` exactly once.
 */
#include "update/commands.hpp"

#include <cstdint>
#include <exception>

#include "update/download.hpp"
#include "update/install.hpp"
#include "update/page_json.hpp"
#include "update/shell_archive.hpp"
#include "update/signature.hpp"

namespace tamo::update {
namespace {

void emit_update_progress(const EventSink& events, const UpdateProgress& progress) {
    if (!events) return;
    try {
        events(kProgressEventName, to_json(progress));
    } catch (const std::exception&) {
        // A progress event that cannot be delivered never fails the command.
    }
}

Result<std::optional<AvailableUpdate>> check(const UpdateContext& context) {
    auto updater = build_updater(context.settings, context.package, context.target, context.process);
    if (!updater) return std::unexpected(updater.error());
    return check_for_update(*updater, context.http);
}

}  // namespace

void check_native_update(const UpdateContext& context, const Reply& reply) {
    auto found = check(context);
    if (!found) return reply(std::unexpected(found.error()));
    // The outer result says whether the check worked, the inner optional whether it found a
    // release, so "no update" is a successful answer.
    if (!*found) return reply(std::string("null"));
    reply(to_json(update_info(**found)));
}

Result<FetchedUpdate> fetch_verified_update(const UpdateContext& context, const EventSink& events) {
    auto found = check(context);
    if (!found) return std::unexpected(found.error());
    if (!*found) return fail(kNoLongerAvailable);
    AvailableUpdate& update = **found;

    // Running sum over the pieces, captured by reference: pieces of 100 and 50 bytes report 100,
    // then 150. It counts a piece when it is reported, before the download has accepted it.
    std::uint64_t downloaded = 0;
    auto package = download_update(
        update, context.http,
        [&](std::size_t length, std::optional<std::uint64_t> total) {
            downloaded += length;
            emit_update_progress(events, UpdateProgress::progress(length, downloaded, total));
        },
        [&] { emit_update_progress(events, UpdateProgress::finished()); }, context.advise_package_buffer);
    if (!package) return std::unexpected(package.error());

    // The bytes leave this function only after this check has succeeded, so the install command
    // never hands an unverified package to install_update. The "finished" event comes earlier: it
    // marks the end of the download, not of the verification.
    auto verified = verify_update_signature(
        *package,
        SignatureCheck{update.signature, update.pubkey, update.version, update.require_signed_version});
    if (!verified) return std::unexpected(verified.error());
    // `update` refers into `found`, which is not used again, so both the release and the package
    // bytes can be moved out instead of copied.
    return FetchedUpdate{std::move(update), std::move(*package)};
}

void install_native_update(const UpdateContext& context, InstallEnvironment& env, const Reply& reply,
                           const EventSink& events) {
    // Asked before anything is fetched: such a shell never installs a
    // package of its own, whatever the release offers.
    if (env.starter && context.process.executable_path &&
        installed_by_package_manager(*context.process.executable_path)) {
        return reply(fail(kInstalledByPackageManager));
    }
    auto fetched = fetch_verified_update(context, events);
    if (!fetched) return reply(std::unexpected(fetched.error()));
    auto installed = install_update(fetched->update, fetched->package, env);
    if (!installed) return reply(std::unexpected(installed.error()));
    reply(std::string("null"));
}

}  // namespace tamo::update
