#include "update/settings.hpp"

namespace tamo::update {
namespace {

using nlohmann::json;

// The value under `camel` or its kebab-case alias; nullptr when absent or
// null. Both spellings at once is a duplicate.
Result<const json*> field(const json& object, const char* camel, const char* kebab = nullptr) {
    const json* found = nullptr;
    if (auto it = object.find(camel); it != object.end()) found = &*it;
    if (kebab != nullptr) {
        if (auto it = object.find(kebab); it != object.end()) {
            if (found != nullptr) return fail(std::string("duplicate field `") + camel + "`");
            found = &*it;
        }
    }
    if (found != nullptr && found->is_null()) found = nullptr;
    return found;
}

Status read_bool(const json& object, const char* camel, const char* kebab, bool& out) {
    auto value = field(object, camel, kebab);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) return {};
    if (!(*value)->is_boolean())
        return fail(std::string("invalid type for `") + camel + "`: expected a boolean");
    out = (*value)->get<bool>();
    return {};
}

Result<std::vector<std::string>> read_strings(const json& value, const char* name) {
    if (!value.is_array())
        return fail(std::string("invalid type for `") + name + "`: expected a list of strings");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string()) {
            return fail(std::string("invalid type for `") + name + "`: expected a list of strings");
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

Status read_windows(const json& value, WindowsSettings& out) {
    if (!value.is_object()) return fail("invalid type for `windows`: expected an object");
    auto args = field(value, "installerArgs", "installer-args");
    if (!args) return std::unexpected(args.error());
    if (*args != nullptr) {
        auto list = read_strings(**args, "installerArgs");
        if (!list) return std::unexpected(list.error());
        out.installer_args = std::move(*list);
    }
    auto mode = field(value, "installMode", "install-mode");
    if (!mode) return std::unexpected(mode.error());
    if (*mode != nullptr) {
        if (!(*mode)->is_string()) return fail("invalid type for `installMode`: expected a string");
        auto parsed = parse_install_mode((*mode)->get<std::string>());
        if (!parsed) return std::unexpected(parsed.error());
        out.install_mode = *parsed;
    }
    return {};
}

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
    switch (mode) {
        case InstallMode::BasicUi:
            return "basicUi";
        case InstallMode::Quiet:
            return "quiet";
        case InstallMode::Passive:
            return "passive";
    }
    return "passive";
}

Result<InstallMode> parse_install_mode(std::string_view name) {
    for (auto mode : {InstallMode::BasicUi, InstallMode::Quiet, InstallMode::Passive}) {
        if (install_mode_name(mode) == name) return mode;
    }
    return fail("unknown install mode `" + std::string(name) +
                "`, expected one of `basicUi`, `quiet`, `passive`");
}

Result<UpdaterSettings> parse_updater_settings(const json& settings) {
    if (!settings.is_object()) return fail("invalid type: expected the updater settings object");
    UpdaterSettings out;

    auto endpoints = field(settings, "endpoints");
    if (!endpoints) return std::unexpected(endpoints.error());
    if (*endpoints != nullptr) {
        auto texts = read_strings(**endpoints, "endpoints");
        if (!texts) return std::unexpected(texts.error());
        for (const auto& text : *texts) {
            auto url = Url::parse(text);
            if (!url) return fail("invalid endpoint `" + text + "`: " + url.error().message);
            out.endpoints.push_back(std::move(*url));
        }
    }

    auto pubkey = field(settings, "pubkey");
    if (!pubkey) return std::unexpected(pubkey.error());
    if (*pubkey == nullptr) return fail("missing field `pubkey`");
    if (!(*pubkey)->is_string()) return fail("invalid type for `pubkey`: expected a string");
    out.pubkey = (*pubkey)->get<std::string>();

    auto windows = field(settings, "windows");
    if (!windows) return std::unexpected(windows.error());
    if (*windows != nullptr) {
        if (auto ok = read_windows(**windows, out.windows); !ok) return std::unexpected(ok.error());
    }

    struct Flag {
        const char* camel;
        const char* kebab;
        bool* out;
    };
    const Flag flags[] = {
        {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
         &out.dangerous_insecure_transport_protocol},
        {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
         &out.dangerous_accept_invalid_certs},
        {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
         &out.dangerous_accept_invalid_hostnames},
        {"requireSignedVersion", "require-signed-version", &out.require_signed_version},
        {"allowDowngrades", "allow-downgrades", &out.allow_downgrades},
    };
    for (const auto& flag : flags) {
        if (auto ok = read_bool(settings, flag.camel, flag.kebab, *flag.out); !ok) {
            return std::unexpected(ok.error());
        }
    }
    return out;
}

Status check_secure_endpoints(const UpdaterSettings& settings) {
    if (settings.dangerous_insecure_transport_protocol) return {};
    for (const auto& endpoint : settings.endpoints) {
        if (endpoint.scheme != "https") return fail(kInsecureEndpointReason);
    }
    return {};
}

}  // namespace tamo::update
