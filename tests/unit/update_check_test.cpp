// The check address and the endpoint loop, over a scripted HTTP client.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/check.hpp"
#include "update/check_address.hpp"
#include "update_fakes.hpp"

namespace tamo::update {
namespace {

using testing::FakeHttp;
using testing::FakeResponse;

TEST(CheckAddress, VersionEncoding) {
    // The plus sign, control characters and each UTF-8 byte of a non-ASCII letter are
    // percent-encoded: é is the bytes C3 A9 and gives %C3%A9. The tilde, space, slash and question
    // mark pass through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"1.7.11", "1.7.11"},
        {"1.8.0-beta.1+build.5", "1.8.0-beta.1%2Bbuild.5"},
        {std::string("a\x01\x7F"), "a%01%7F"},
        {"é~ /?", "%C3%A9~ /?"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(encode_version(in), out) << in;
}

TEST(CheckAddress, PlaceholdersInPathAndQuery) {
    const Target nsis{"windows", "x86_64", "nsis"};
    // A target without a bundle kind fills its placeholder with "unknown" rather than with
    // nothing, which would leave an empty path segment.
    const Target no_kind{"windows", "x86_64", std::nullopt};
    struct Case {
        const char* endpoint;
        const char* version;
        Target target;
        const char* address;
    };
    // The cases cover placeholders in the path and in the query, the same one twice in a row, and
    // a version whose plus sign must arrive as %2B. An unknown placeholder is no error: it stays
    // in the address, with its braces percent-encoded.
    const Case cases[] = {
        {"https://chat.example/api/updates/{{target}}/{{arch}}/{{current_version}}", "1.7.11", nsis,
         "https://chat.example/api/updates/windows/x86_64/1.7.11"},
        {"https://chat.example/u/{{current_version}}", "1.7.11+7", nsis, "https://chat.example/u/1.7.11%2B7"},
        {"https://chat.example/u?v={{current_version}}&t={{target}}-{{arch}}&b={{bundle_type}}", "1.7.11",
         nsis, "https://chat.example/u?v=1.7.11&t=windows-x86_64&b=nsis"},
        {"https://chat.example/u/{{bundle_type}}/{{target}}{{target}}", "1.7.11", no_kind,
         "https://chat.example/u/unknown/windowswindows"},
        {"https://chat.example/{{other}}", "1.7.11", nsis, "https://chat.example/%7B%7Bother%7D%7D"},
    };
    for (const auto& c : cases) {
        // The endpoint is parsed with its placeholders still in it, as in the settings, so filling
        // them has to work on an already parsed address.
        auto endpoint = Url::parse(c.endpoint);
        ASSERT_TRUE(endpoint) << c.endpoint;
        auto address = check_address(*endpoint, c.version, c.target);
        ASSERT_TRUE(address) << c.endpoint << ": " << address.error().message;
        EXPECT_EQ(address->href(), c.address);
    }
}

TEST(CheckAddress, ResultThatDoesNotParseGivesTheParsersMessage) {
    auto endpoint = Url::parse("https://{{target}}.example/u");
    ASSERT_TRUE(endpoint);
    // The target's space lands in the host name, where a URL may not have one, so the filled
    // address fails to parse although the endpoint itself did.
    auto address = check_address(*endpoint, "1.7.11", Target{"a b", "x86_64", std::nullopt});
    ASSERT_FALSE(address);
    // The expected text is taken from the parser itself, so the test holds whatever its wording
    // is.
    EXPECT_EQ(address.error().message, Url::parse("https://a b.example/u").error().message);
}

// A release body for the fake endpoints.
std::string release(const char* version) {
    return std::string(R"({"version":")") + version +
           R"(","notes":"n","url":"https://chat.example/pkg/p.exe","signature":"SIG"})";
}

// The fields in order: an error in place of a response, the status, the headers, the body's
// pieces, and an error that ends the reading of the body.
FakeResponse ok(std::string body) {
    return FakeResponse{std::nullopt, 200, {}, {std::move(body)}, std::nullopt};
}
FakeResponse status(int code) {
    return FakeResponse{std::nullopt, code, {}, {"body"}, std::nullopt};
}
// The request fails before any response, so status 0, no headers and no body go with the error.
FakeResponse transport(std::string error) {
    return FakeResponse{std::move(error), 0, {}, {}, std::nullopt};
}

// Endpoints are numbered from 1. A test scripts answers on the filled-in addresses, builds an
// updater with that many endpoints and runs the check against the fake client, which records each
// request.
class EndpointLoop : public ::testing::Test {
protected:
    static std::string endpoint(int n) {
        return "https://e" + std::to_string(n) + ".example/u/{{current_version}}";
    }
    // Must stay what endpoint(n) becomes for the version given in updater(); otherwise the
    // scripted answer sits on an address that is never asked.
    static std::string address(int n) { return "https://e" + std::to_string(n) + ".example/u/1.7.11"; }

    // Goes through the real settings parser and builder, so option names and defaults are tested
    // along with the loop.
    Updater updater(int endpoints, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json settings{{"pubkey", "KEY"}, {"endpoints", nlohmann::json::array()}};
        for (int i = 1; i <= endpoints; ++i) settings["endpoints"].push_back(endpoint(i));
        // Replaces whole top-level keys: an extra "endpoints" would take the place of the
        // generated list, not add to it.
        settings.update(extra);
        auto parsed = parse_updater_settings(settings);
        EXPECT_TRUE(parsed) << parsed.error().message;
        auto built =
            build_updater(*parsed, PackageInfo{"Tamo", *SemVer::parse("1.7.11")},
                          Target{"windows", "x86_64", "nsis"}, ProcessInfo{std::string("/opt/t/t"), {}});
        EXPECT_TRUE(built);
        return *built;
    }

    // "none", "update <version>" or "error: <text>", and how many endpoints were asked.
    std::pair<std::string, std::size_t> run(std::vector<FakeResponse> answers) {
        // Answer i belongs to endpoint i + 1, and the updater gets as many endpoints as there are
        // answers. An endpoint that the loop never reaches shows up as a lower request count.
        for (std::size_t i = 0; i < answers.size(); ++i)
            http.on(address(static_cast<int>(i) + 1), answers[i]);
        auto result = check_for_update(updater(static_cast<int>(answers.size())), http.factory());
        std::string text;
        // Three outcomes in two layers: a failed result, a result holding no update, and a result
        // holding one.
        if (!result) {
            text = "error: " + result.error().message;
        } else if (!*result) {
            text = "none";
        } else {
            text = "update " + (*result)->version;
        }
        // Counts all requests since http was last replaced, so a test that calls run() in a loop
        // has to reset http first.
        return {text, http.requests().size()};
    }

    FakeHttp http;
};

TEST_F(EndpointLoop, Decisions) {
    // The message names the filled-in address, not the endpoint with its placeholder.
    const std::string not_json = "error: error decoding response body for url (" + address(1) + ")";
    struct Case {
        const char* name;
        std::vector<FakeResponse> answers;
        std::string result;
        std::size_t asked;
    };
    // A 204, a body that is not JSON, a broken body read and a valid release end the loop at once.
    // Other statuses, transport errors and JSON that is no valid release move on to the next
    // endpoint. At the end the last remembered error is reported; a failing status neither sets
    // nor clears it, so a transport error followed by a 500 still gives the transport error. The
    // general message appears only when no error was remembered.
    const Case cases[] = {
        {"204 stops at once", {status(204), ok(release("1.8.0"))}, "none", 1},
        {"first valid release wins", {ok(release("1.8.0")), ok(release("1.9.0"))}, "update 1.8.0", 1},
        {"other status moves on", {status(500), status(404), ok(release("1.8.0"))}, "update 1.8.0", 3},
        {"only failing statuses",
         {status(500)},
         "error: Could not fetch a valid release JSON from the remote",
         1},
        {"3xx left over is another status",
         {status(302), status(503)},
         "error: Could not fetch a valid release JSON from the remote",
         2},
        {"transport error is remembered",
         {transport("error sending request for url (x)"), status(500)},
         "error: error sending request for url (x)",
         2},
        {"transport error then a release",
         {transport("error sending request"), ok(release("1.8.0"))},
         "update 1.8.0",
         2},
        {"invalid release is remembered",
         {ok(R"({"url":"https://x/p"})"), status(500)},
         "error: missing field `version`",
         2},
        {"invalid then valid forgets the error",
         {ok(R"({"url":"https://x/p"})"), ok(release("1.8.0"))},
         "update 1.8.0",
         2},
        {"the last remembered error counts",
         {ok(R"({"version":"1.8.0"})"), transport("error sending request")},
         "error: error sending request",
         2},
        {"body that is not JSON stops at once", {ok("<html>"), ok(release("1.8.0"))}, not_json, 1},
        {"body read failure stops at once",
         {FakeResponse{std::nullopt, 200, {}, {"{"}, "request or response body error"}, ok(release("1.8.0"))},
         "error: request or response body error",
         1},
        {"release not newer", {ok(release("1.7.11"))}, "none", 1},
        {"release with a leading v", {ok(release("v1.8.0"))}, "update 1.8.0", 1},
        {"pre-release of the running version", {ok(release("1.7.11-beta.1"))}, "none", 1},
        {"pre-release of the next version", {ok(release("1.7.12-beta.1"))}, "update 1.7.12-beta.1", 1},
    };
    for (const auto& c : cases) {
        // Drops the answers and the request count of the case before; without this the number
        // asked would add up across cases.
        http = FakeHttp();
        const auto [result, asked] = run(c.answers);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

TEST_F(EndpointLoop, PlatformChoiceFailsEvenForAnOlderRelease) {
    // Both keys that were tried are listed, the one with the bundle kind first, then the plain
    // platform.
    const std::string missing =
        "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in "
        "the "
        "response `platforms` object";
    // 1.7.0 is older than the running 1.7.11 and would give "none" if versions were compared
    // first. The same error for both shows that the platform is chosen before the comparison.
    for (const char* version : {"1.8.0", "1.7.0"}) {
        http = FakeHttp();
        auto [result, asked] =
            run({ok(std::string(R"({"version":")") + version +
                    R"(","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"S"}}})")});
        EXPECT_EQ(result, missing) << version;
    }
}

TEST_F(EndpointLoop, ClientSetupFailureStopsTheCheck) {
    // No answers are scripted and two endpoints are set: a client that cannot be built ends the
    // check with its own error, not with a move to the second endpoint.
    http.fail_setup("builder error");
    auto result = check_for_update(updater(2), http.factory());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "builder error");
    EXPECT_TRUE(http.requests().empty());
}

TEST_F(EndpointLoop, RequestHeadersAndClientSettings) {
    http.on(address(1), status(204));
    auto u = updater(1, {{"dangerousAcceptInvalidCerts", true}, {"dangerousAcceptInvalidHostnames", true}});
    ASSERT_TRUE(check_for_update(u, http.factory()));
    ASSERT_EQ(http.requests().size(), 1u);
    const auto& request = http.requests()[0];
    // Compares the whole list, so an added header or a changed order fails as well.
    EXPECT_EQ(request.headers,
              (std::vector<Header>{{"Accept", "application/json"}, {"User-Agent", kUserAgent}}));
    EXPECT_TRUE(request.config.accept_invalid_certs);
    EXPECT_TRUE(request.config.accept_invalid_hostnames);
    // The two options set above must not switch on a third one that the settings do not mention.
    EXPECT_FALSE(request.config.allow_insecure_transport);
    EXPECT_EQ(request.pieces_read, 0u);  // a 204 has no body to read
}

TEST_F(EndpointLoop, AvailableUpdateCarriesTheRelease) {
    // The only platform key lacks the bundle kind, so the release is found through the second
    // choice, windows-x86_64, after windows-x86_64-nsis is not there.
    http.on(address(1),
            ok(R"({"version":"v1.8.0","notes":"Новое","pub_date":"2024-05-01T12:30:00Z",)"
               R"("platforms":{"windows-x86_64":{"url":"https://chat.example/p.exe","signature":"SIG"}}})"));
    auto u = updater(1, {{"requireSignedVersion", true}, {"windows", {{"installMode", "quiet"}}}});
    auto result = check_for_update(u, http.factory());
    // Checks both layers before the double dereference below: the check succeeded, and it found an
    // update.
    ASSERT_TRUE(result && *result);
    const AvailableUpdate& a = **result;
    EXPECT_EQ(a.version, "1.8.0");
    EXPECT_EQ(a.current_version, "1.7.11");
    EXPECT_EQ(a.notes, "Новое");
    ASSERT_TRUE(a.date);
    EXPECT_EQ(a.date->render(), "2024-05-01 12:30:00.0 +00:00:00");
    EXPECT_EQ(a.download_url.href(), "https://chat.example/p.exe");
    EXPECT_EQ(a.signature, "SIG");
    // The raw release keeps the version as it was sent, "v1.8.0", while the parsed version above
    // has lost its "v".
    EXPECT_EQ(a.raw["version"], "v1.8.0");
    EXPECT_EQ(a.pubkey, "KEY");
    EXPECT_TRUE(a.require_signed_version);
    EXPECT_EQ(a.windows.install_mode, InstallMode::Quiet);
    EXPECT_EQ(a.product_name, "Tamo");
    // No setting in this test asks for it: starting the program again is the default.
    EXPECT_TRUE(a.relaunch);
}

}  // namespace
}  // namespace tamo::update
