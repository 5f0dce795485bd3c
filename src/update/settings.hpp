#pragma once
// The updater's settings, read from the service's JSON settings object
// (camelCase keys; the kebab-case spelling is accepted too).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "base/url.hpp"

namespace tamo::update {

enum class InstallMode : std::uint8_t { BasicUi, Quiet, Passive };

struct WindowsSettings {
    std::vector<std::string> installer_args;
    InstallMode install_mode = InstallMode::Passive;
};

struct UpdaterSettings {
    std::vector<Url> endpoints;  // address templates, parsed
    std::string pubkey;          // base64 of a minisign public-key file
    WindowsSettings windows;
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    bool require_signed_version = false;
    bool allow_downgrades = false;
};

// Unknown keys are ignored. Errors: "missing field `pubkey`", "duplicate
// field `x`" (both spellings given), "invalid type for `x`: expected ...",
// "unknown install mode `x`, expected one of `basicUi`, `quiet`, `passive`",
// "invalid endpoint `x`: <address parser's reason>".
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& settings);

inline constexpr char kInsecureEndpointReason[] =
    "The configured updater endpoint must use a secure protocol like `https`.";

// The start-up rule: every endpoint is https unless plain http is allowed.
// Fails with `kInsecureEndpointReason`.
Status check_secure_endpoints(const UpdaterSettings& settings);

std::string_view install_mode_name(InstallMode mode);
Result<InstallMode> parse_install_mode(std::string_view name);

}  // namespace tamo::update
