#pragma once
// Asking the update endpoints whether a newer release exists.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/datetime.hpp"
#include "base/result.hpp"
#include "base/url.hpp"
#include "update/http_client.hpp"
#include "update/settings.hpp"
#include "update/updater.hpp"

namespace tamo::update {

// A release that counts as an update, with everything the later steps need.
struct AvailableUpdate {
    std::string version;          // normalised: no leading "v"
    std::string current_version;  // the running version
    std::optional<std::string> notes;
    std::optional<DateTime> date;
    Url download_url;
    std::string signature;    // base64 of a minisign signature file
    std::string package_key;  // the `platforms` key of the package; empty for the top-level one
    std::string target_os;    // the running build's operating system name ("windows", "linux")
    nlohmann::json raw;       // the endpoint's whole answer, kept unused

    // Request settings, reused by the download.
    std::vector<Header> headers;
    HttpClientConfig client;

    // What signature check and installation need.
    std::string pubkey;
    bool require_signed_version = false;
    WindowsSettings windows;
    std::vector<std::string> process_args;
    std::string product_name;
    bool relaunch = true;
};

// Tries the endpoints in order (see the loop in check.cpp). Gives nothing
// when no newer release is offered.
Result<std::optional<AvailableUpdate>> check_for_update(const Updater& updater,
                                                        const HttpClientFactory& http);

// The request headers: the extra ones, plus `accept` unless an Accept header
// is already there, plus the User-Agent.
std::vector<Header> request_headers(const std::vector<Header>& extra, std::string_view accept);

}  // namespace tamo::update
