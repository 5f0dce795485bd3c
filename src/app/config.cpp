#include "app/config.hpp"

#include <tamo/build_config.hpp>

#include "app/access_table.hpp"
#include "app/own_page_texts.hpp"

namespace tamo::app {
namespace {

constexpr const char* kProductName = build::kProductName;
constexpr const char kUpdatePath[] = "/api/updates/{{target}}/{{arch}}/{{current_version}}";

Result<ServiceOrigin> parse_origin(const Url& url) {
    if (url.scheme != "https" || !url.host || url.host_kind == HostKind::Empty) {
        return fail("the service origin must be an https address with a host");
    }
    return ServiceOrigin{*url.host, url.effective_port().value_or(443)};
}

}  // namespace

const fw::WindowConfig* Config::window(std::string_view label) const {
    for (const auto& w : windows) {
        if (w.label == label) return &w;
    }
    return nullptr;
}

std::string Config::service_origin() const {
    return service.root().origin();
}

fw::AppSettings Config::app_settings() const {
    fw::AppSettings s;
    s.windows = windows;
    s.access = shell_access_table(capability.remote_pattern);
    s.ipc_origins = {service_origin()};
    s.services = services;
    s.global_api = global_api;
    return s;
}

Result<Config> build_config() {
    const std::string origin_text = build::kServiceOrigin;

    auto start = Url::parse(origin_text + "/");
    if (!start) return fail("invalid start address: " + start.error().message);
    auto service = parse_origin(*start);
    if (!service) return std::unexpected(service.error());

    auto pattern = UrlPattern::parse(origin_text + "/*");
    if (!pattern) return fail("invalid capability address pattern: " + pattern.error().message);

    auto version = SemVer::parse(build::kVersion);
    if (!version) return fail("invalid version: " + version.error().message);

    Config c;
    c.product_name = kProductName;
    c.version = std::move(*version);
    c.identifier = build::kIdentifier;
    c.description = "Tamo native shell";
    c.package_name = "tamo-native";
    c.authors = build::kAuthors;
    c.service = std::move(*service);
    c.capability = Capability{"remote-notifications", std::move(*pattern)};
    c.test_ca_cert = build::kTestCaCert;

    fw::WindowConfig main;
    main.label = kMainLabel;
    main.url = std::move(*start);
    main.title = kProductName;
    main.width = 1280;
    main.height = 820;
    main.min_width = 360;
    main.min_height = 600;
    main.recovery = own_page_texts();
    c.windows.push_back(std::move(main));

    c.services = {
        {"deep-link", {{"desktop", {{"schemes", {"tamo"}}}}}},
        {"updater",
         {{"endpoints", {origin_text + kUpdatePath}},
          {"pubkey", build::kUpdatePubkey},
          {"windows", {{"installMode", "quiet"}}}}},
    };
    return c;
}

}  // namespace tamo::app
