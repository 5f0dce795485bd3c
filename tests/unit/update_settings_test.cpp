// Updater settings, the start-up https rule, and building the update client.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/settings.hpp"
#include "update/updater.hpp"

namespace tamo::update {
namespace {

using nlohmann::json;

// The double braces are ordinary characters to C++ and reach the parser unfilled. An endpoint
// template therefore has to parse as it stands, before target, arch and version are known.
constexpr char kEndpoint[] = "https://chat.example/api/updates/{{target}}/{{arch}}/{{current_version}}";

// The smallest settings that parse and can also build an updater. "KEY" is no real minisign key,
// so these tests rely on neither step decoding it.
json base_settings() {
    return json{{"endpoints", {kEndpoint}}, {"pubkey", "KEY"}};
}

TEST(UpdaterSettings, DefaultsWhenOnlyTheRequiredKeysAreGiven) {
    auto s = parse_updater_settings(json{{"pubkey", "KEY"}});
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_TRUE(s->endpoints.empty());
    EXPECT_EQ(s->pubkey, "KEY");
    EXPECT_EQ(s->windows.install_mode, InstallMode::Passive);
    EXPECT_TRUE(s->windows.installer_args.empty());
    EXPECT_FALSE(s->dangerous_insecure_transport_protocol);
    EXPECT_FALSE(s->dangerous_accept_invalid_certs);
    EXPECT_FALSE(s->dangerous_accept_invalid_hostnames);
    EXPECT_FALSE(s->require_signed_version);
    EXPECT_FALSE(s->allow_downgrades);
}

TEST(UpdaterSettings, BuiltInShape) {
    json j = base_settings();
    // The double braces matter: one pair inside the outer list becomes an object with one member.
    // With single braces nlohmann::json would build the array ["installMode", "quiet"] instead.
    j["windows"] = {{"installMode", "quiet"}};
    j["somethingElse"] = 42;  // ignored
    auto s = parse_updater_settings(j);
    ASSERT_TRUE(s) << s.error().message;
    ASSERT_EQ(s->endpoints.size(), 1u);
    EXPECT_EQ(s->endpoints[0].scheme, "https");
    EXPECT_EQ(s->windows.install_mode, InstallMode::Quiet);
}

TEST(UpdaterSettings, CamelAndKebabSpellingsBothSetEachSwitch) {
    // The row order is tied to the lambda below: row i must name the switch that `flags` puts at
    // position i.
    const std::pair<const char*, const char*> keys[] = {
        {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
        {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
        {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
        {"requireSignedVersion", "require-signed-version"},
        {"allowDowngrades", "allow-downgrades"},
    };
    // Gathers the switches into one vector so that a single comparison covers both the one that
    // was set and the four that must stay off.
    auto flags = [](const UpdaterSettings& s) {
        return std::vector<bool>{s.dangerous_insecure_transport_protocol, s.dangerous_accept_invalid_certs,
                                 s.dangerous_accept_invalid_hostnames, s.require_signed_version,
                                 s.allow_downgrades};
    };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        for (const char* key : {keys[i].first, keys[i].second}) {
            json j = base_settings();
            j[key] = true;
            auto s = parse_updater_settings(j);
            ASSERT_TRUE(s) << key << ": " << s.error().message;
            // One true among five. For i = 3 both requireSignedVersion and require-signed-version
            // must give {false, false, false, true, false}, so a key wired to the wrong field
            // fails as well as one that is ignored.
            std::vector<bool> expected(std::size(keys), false);
            expected[i] = true;
            EXPECT_EQ(flags(*s), expected) << key;
        }
    }
}

TEST(UpdaterSettings, WindowsObjectInBothSpellings) {
    // The two loops give four combinations, including mixed ones such as installerArgs beside
    // install-mode: the spelling is chosen per key, not per object.
    for (const char* args_key : {"installerArgs", "installer-args"}) {
        for (const char* mode_key : {"installMode", "install-mode"}) {
            json j = base_settings();
            j["windows"] = {{args_key, {"/D=C:\\Tamo", "/NCRC"}}, {mode_key, "basicUi"}};
            auto s = parse_updater_settings(j);
            ASSERT_TRUE(s) << s.error().message;
            EXPECT_EQ(s->windows.install_mode, InstallMode::BasicUi);
            EXPECT_EQ(s->windows.installer_args, (std::vector<std::string>{"/D=C:\\Tamo", "/NCRC"}));
        }
    }
}

TEST(UpdaterSettings, Errors) {
    struct Case {
        const char* name;
        json settings;
        const char* error;
    };
    // Messages are compared whole, so a change of wording has to be made here too. The clash of
    // two spellings is reported under the camelCase name and is an error even though the values
    // differ: neither true nor false wins.
    const Case cases[] = {
        {"no pubkey", json{{"endpoints", {kEndpoint}}}, "missing field `pubkey`"},
        {"bad install mode", json{{"pubkey", "K"}, {"windows", {{"installMode", "silent"}}}},
         "unknown install mode `silent`, expected one of `basicUi`, `quiet`, `passive`"},
        {"install mode in wrong case", json{{"pubkey", "K"}, {"windows", {{"installMode", "Quiet"}}}},
         "unknown install mode `Quiet`, expected one of `basicUi`, `quiet`, `passive`"},
        {"both spellings", json{{"pubkey", "K"}, {"allowDowngrades", true}, {"allow-downgrades", false}},
         "duplicate field `allowDowngrades`"},
        {"switch not a boolean", json{{"pubkey", "K"}, {"requireSignedVersion", "yes"}},
         "invalid type for `requireSignedVersion`: expected a boolean"},
        {"endpoint not a string", json{{"pubkey", "K"}, {"endpoints", {1}}},
         "invalid type for `endpoints`: expected a list of strings"},
    };
    for (const auto& c : cases) {
        auto s = parse_updater_settings(c.settings);
        // Must be an ASSERT, as error() is read on the next line and a successful result has none.
        ASSERT_FALSE(s) << c.name;
        EXPECT_EQ(s.error().message, c.error) << c.name;
    }
}

TEST(UpdaterSettings, EndpointsMustBeHttpsUnlessInsecureTransportIsAllowed) {
    json j = base_settings();
    // One http entry beside a good https one is enough for the refusal. Parsing still succeeds,
    // because the transport rule belongs to check_secure_endpoints and not to the parser.
    j["endpoints"] = {kEndpoint, "http://chat.example/updates"};
    auto s = parse_updater_settings(j);
    ASSERT_TRUE(s);
    auto refused = check_secure_endpoints(*s);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "The configured updater endpoint must use a secure protocol like `https`.");

    // The endpoints stay as they were, so the switch alone turns the refusal into a pass.
    j["dangerousInsecureTransportProtocol"] = true;
    auto allowed = parse_updater_settings(j);
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(check_secure_endpoints(*allowed));
    // The counterpart: a list with nothing but https passes without the switch.
    EXPECT_TRUE(check_secure_endpoints(*parse_updater_settings(base_settings())));
}

// The path converts into a first member that can hold an error instead, which the Errors test
// below uses. The second member is the argument list of the running process.
ProcessInfo process(std::string exe) {
    return ProcessInfo{std::move(exe), {"tamo://chat/abc"}};
}

TEST(BuildUpdater, CarriesTheSettingsAndProcessFacts) {
    auto settings = parse_updater_settings(base_settings());
    ASSERT_TRUE(settings);
    // The extract path is derived from the executable: tamo.exe is cut off at the last backslash
    // and C:\Program Files\Tamo remains. The version is dereferenced unchecked, which is fine for
    // a literal known to parse.
    auto u = build_updater(*settings, PackageInfo{"Tamo", *SemVer::parse("1.7.11")},
                           Target{"windows", "x86_64", "nsis"}, process("C:\\Program Files\\Tamo\\tamo.exe"));
    ASSERT_TRUE(u) << u.error().message;
    EXPECT_EQ(u->current_version.to_string(), "1.7.11");
    EXPECT_EQ(u->extract_path, "C:\\Program Files\\Tamo");
    EXPECT_EQ(u->process_args, std::vector<std::string>{"tamo://chat/abc"});
    EXPECT_EQ(u->product_name, "Tamo");
    EXPECT_TRUE(u->headers.empty());
}

TEST(BuildUpdater, Errors) {
    auto settings = parse_updater_settings(base_settings());
    // Leaving out the endpoints is no parse error; it surfaces when the updater is built.
    auto empty = parse_updater_settings(json{{"pubkey", "K"}});
    ASSERT_TRUE(settings && empty);
    const PackageInfo package{"Tamo", *SemVer::parse("1.7.11")};
    const Target target{"windows", "x86_64", "nsis"};

    auto no_endpoints = build_updater(*empty, package, target, process("/opt/tamo/tamo"));
    ASSERT_FALSE(no_endpoints);
    EXPECT_EQ(no_endpoints.error().message, "Updater does not have any endpoints set.");

    // The executable path may itself be a failure. Its message has to come out of build_updater
    // unchanged, with no text added around it.
    ProcessInfo unknown{fail("The system cannot find the file specified. (os error 2)"), {}};
    auto no_exe = build_updater(*settings, package, target, unknown);
    ASSERT_FALSE(no_exe);
    EXPECT_EQ(no_exe.error().message, "The system cannot find the file specified. (os error 2)");

    // "/" is a root and has no parent, so there is no folder to extract to.
    auto root = build_updater(*settings, package, target, process("/"));
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, "Failed to determine updater package extract path.");
}

TEST(BuildUpdater, ParentFolder) {
    // Both separators count, and a root keeps its own: "/tamo" gives "/" and "C:\tamo.exe" gives
    // "C:\", not "C:". A bare file name has the empty string as parent, which is different from no
    // parent at all: roots and the empty path give nullopt.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/opt/tamo/tamo", "/opt/tamo"}, {"/tamo", "/"},     {"C:\\Tamo\\tamo.exe", "C:\\Tamo"},
        {"C:\\tamo.exe", "C:\\"},        {"tamo.exe", ""},   {"/", std::nullopt},
        {"C:\\", std::nullopt},          {"", std::nullopt},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(parent_folder(path), parent) << path;
}

}  // namespace
}  // namespace tamo::update
