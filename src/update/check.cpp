/*
 * Asks the configured endpoints in order for a release and turns the first valid one into an
 * AvailableUpdate. check_for_update builds the headers once and calls ask for one endpoint at a
 * time; the Attempt it gets back says whether to stop, go on or use the release. An error returned
 * by ask itself, rather than carried inside an Attempt, ends the check at once. Once a release is
 * found, the version rule and the package choice decide the result, and an empty optional means
 * there is nothing to install.
 */
#include "update/check.hpp"

#include "update/check_address.hpp"
#include "update/release.hpp"
#include "update/version_rule.hpp"

namespace tamo::update {
namespace {

bool is_success(int status) {
    return status >= 200 && status <= 299;
}

// One endpoint's outcome.
struct Attempt {
    // The error is set for TransportError and Invalid, the release only for Release.
    enum class Kind { NoUpdate, Release, Invalid, TransportError, OtherStatus } kind;
    std::optional<Release> release;
    std::optional<Error> error;
};

Result<Attempt> ask(const Url& address, const Updater& updater, const std::vector<Header>& headers,
                    const HttpClientFactory& http) {
    auto client = http(updater.client_config());
    if (!client) return std::unexpected(client.error());

    const std::string url = address.href();
    std::optional<HttpResponseHead> head;
    std::string body;
    auto status = (*client)->get(
        HttpRequest{url, headers},
        [&head](const HttpResponseHead& h) {
            head = h;
            return h.status != 204 && is_success(h.status);
        },
        [&body](std::span<const std::uint8_t> piece) {
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            // Past the limit the rest is not read: the release reader
            // refuses the text by its length.
            return body.size() <= kMaxReleaseBytes;
        });
    if (!status) {
        // Before the answer arrived: this endpoint failed, the next may do.
        // While reading the body: the check ends here.
        if (!head) return Attempt{Attempt::Kind::TransportError, std::nullopt, status.error()};
        return std::unexpected(status.error());
    }
    // Must come before the success test: 204 lies within 200 to 299 and would otherwise go on to
    // parse a body that was not read.
    if (head->status == 204) return Attempt{Attempt::Kind::NoUpdate, std::nullopt, std::nullopt};
    if (!is_success(head->status)) return Attempt{Attempt::Kind::OtherStatus, std::nullopt, std::nullopt};

    // Failure has two layers: the outer one ends the whole check as a decode error, the inner one
    // marks this endpoint Invalid and lets the next be tried.
    auto parsed = parse_release(body);
    if (!parsed) return fail(http_error_text(HttpErrorKind::Decode, head->url.empty() ? url : head->url));
    if (!*parsed) return Attempt{Attempt::Kind::Invalid, std::nullopt, parsed->error()};
    return Attempt{Attempt::Kind::Release, std::move(**parsed), std::nullopt};
}

AvailableUpdate make_available(const Updater& updater, Release release, PackageRef package,
                               std::vector<Header> headers) {
    AvailableUpdate update;
    update.version = release.version.to_string();
    update.current_version = updater.current_version.to_string();
    update.notes = std::move(release.notes);
    update.date = release.pub_date;
    update.download_url = std::move(package.url);
    update.signature = std::move(package.signature);
    update.package_key = std::move(package.key);
    update.target_os = updater.target.os;
    update.raw = std::move(release.raw);
    update.headers = std::move(headers);
    update.client = updater.client_config();
    update.pubkey = updater.settings.pubkey;
    update.require_signed_version = updater.settings.require_signed_version;
    update.windows = updater.settings.windows;
    update.process_args = updater.process_args;
    update.product_name = updater.product_name;
    return update;
}

}  // namespace

std::vector<Header> request_headers(const std::vector<Header>& extra, std::string_view accept) {
    // Starting from the caller's headers lets their own Accept or User-Agent win over the
    // defaults.
    std::vector<Header> headers = extra;
    if (!find_header(headers, "Accept")) headers.emplace_back("Accept", std::string(accept));
    if (!find_header(headers, "User-Agent")) headers.emplace_back("User-Agent", kUserAgent);
    return headers;
}

Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater,
                                                        const HttpClientFactory& http) {
    const std::vector<Header> headers = request_headers(updater.headers, "application/json");
    const std::string version = updater.current_version.to_string();

    // The latest error from an unusable endpoint, returned only if no release turns up. After a
    // transport error and then a 500, the transport error is returned; after a 500 alone, the
    // general message below is.
    std::optional<Error> remembered;
    std::optional<Release> found;
    for (const Url& endpoint : updater.settings.endpoints) {
        auto address = check_address(endpoint, version, updater.target);
        if (!address) return std::unexpected(address.error());
        auto attempt = ask(*address, updater, headers, http);
        if (!attempt) return std::unexpected(attempt.error());

        switch (attempt->kind) {
            case Attempt::Kind::NoUpdate:
                // This answer is final: later endpoints are not asked, and an error remembered
                // from an earlier one is dropped.
                return std::optional<AvailableUpdate>();
            case Attempt::Kind::TransportError:
            case Attempt::Kind::Invalid:
                remembered = std::move(attempt->error);
                continue;
            case Attempt::Kind::OtherStatus:
                continue;
            case Attempt::Kind::Release:
                found = std::move(attempt->release);
                remembered.reset();
                break;
        }
        // Reached only with a release: the break above leaves just the switch, while continue
        // moves on to the next endpoint.
        break;
    }
    if (remembered) return std::unexpected(*remembered);
    if (!found) return fail("Could not fetch a valid release JSON from the remote");

    const bool newer = is_update(updater.current_version, found->version, updater.settings.allow_downgrades);
    // The package is chosen before newer is acted on, so a release without one for this target is
    // an error even when its version is no update.
    auto package = choose_package(*found, platform_keys(updater.target));
    if (!package) return std::unexpected(package.error());
    if (!newer) return std::optional<AvailableUpdate>();
    // Hands on the updater's own headers, without the JSON Accept added for the check.
    return std::optional<AvailableUpdate>(
        make_available(updater, std::move(*found), std::move(*package), updater.headers));
}

}  // namespace tamo::update
