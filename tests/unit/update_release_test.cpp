// The endpoint's answer: both shapes, the field rules, the platform choice and
// the version rule.
#include <string>

#include <gtest/gtest.h>

#include "base/datetime.hpp"
#include "base/semver.hpp"
#include "update/release.hpp"
#include "update/version_rule.hpp"

namespace tamo::update {
namespace {

// The flat case in the table below spells this same address out inside its JSON body, so change
// both together. It also has to be an address that href() gives back unchanged, because outcome
// prints the parsed form.
constexpr char kPkg[] = "https://chat.example/pkg/Tamo-1.8.0.exe";

// "ok <version> <package url or platform keys>" or "error: <text>".
std::string outcome(std::string_view body) {
    // The result has two layers: the outer one is empty when the body is no JSON, the inner one
    // holds either a Release or the reason for refusing it. The outer layer has to be tested
    // first, since the next test looks through it.
    auto parsed = parse_release(body);
    if (!parsed) return "not json";
    if (!*parsed) return "error: " + parsed->error().message;
    const Release& r = **parsed;
    std::string out = "ok " + r.version.to_string();
    // A release with platforms prints its keys only, so those rows show which shape won and not
    // the addresses inside. The other branch relies on a release without platforms having a
    // package.
    if (r.platforms) {
        for (const auto& [key, package] : *r.platforms) out += " " + key;
    } else {
        out += " " + r.package->url.href() + " " + r.package->signature;
    }
    return out;
}

TEST(ReleaseFormat, Table) {
    // Both reasons come from the parsers themselves, so the table pins how the text is passed on
    // and not its wording. The inputs have to stay invalid (month 13, a version of two numbers),
    // because error() is read unchecked.
    const std::string date_reason = DateTime::parse("2024-13-01T00:00:00Z").error().message;
    const std::string semver_reason = SemVer::parse("1.8").error().message;
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    // Several rows settle precedence. "not an address" beside platforms shows that a top-level url
    // is not even judged then. With url and signature both absent, url is the one named. name and
    // version fill one field, so giving both counts as a duplicate even when the values agree,
    // while a null counts as absent.
    const Case cases[] = {
        {"flat", R"({"version":"1.8.0","url":"https://chat.example/pkg/Tamo-1.8.0.exe","signature":"SIG"})",
         std::string("ok 1.8.0 ") + kPkg + " SIG"},
        {"platforms",
         R"({"version":"1.8.0","platforms":{"windows-x86_64":{"url":"https://chat.example/a","signature":"S"}}})",
         "ok 1.8.0 windows-x86_64"},
        {"platforms win over a top-level url",
         R"({"version":"1.8.0","url":"not an address","platforms":{"linux-x86_64":{"url":"https://x/a","signature":"S"}}})",
         "ok 1.8.0 linux-x86_64"},
        {"name in place of version", R"({"name":"1.8.0","url":"https://x/p","signature":"S"})",
         "ok 1.8.0 https://x/p S"},
        {"leading v removed", R"({"version":"vv1.8.0","url":"https://x/p","signature":"S"})",
         "ok 1.8.0 https://x/p S"},
        {"unknown keys ignored, even twice",
         R"({"version":"1.8.0","x":1,"x":2,"url":"https://x/p","signature":"S"})", "ok 1.8.0 https://x/p S"},
        {"nulls",
         R"({"version":"1.8.0","notes":null,"pub_date":null,"platforms":null,"url":"https://x/p","signature":"S"})",
         "ok 1.8.0 https://x/p S"},
        {"no version", R"({"url":"https://x/p","signature":"S"})", "error: missing field `version`"},
        {"bad version", R"({"version":"1.8","url":"https://x/p","signature":"S"})",
         "error: " + semver_reason},
        {"version twice", R"({"version":"1.8.0","url":"https://x/p","signature":"S","version":"1.9.0"})",
         "error: duplicate field `version`"},
        {"name and version", R"({"name":"1.8.0","version":"1.8.0","url":"https://x/p","signature":"S"})",
         "error: duplicate field `version`"},
        {"url twice", R"({"version":"1.8.0","url":"https://x/p","url":"https://x/q","signature":"S"})",
         "error: duplicate field `url`"},
        {"field twice inside a platform entry",
         R"({"version":"1.8.0","platforms":{"windows-x86_64":{"url":"https://x/a","signature":"S","signature":"T"}}})",
         "error: duplicate field `signature`"},
        {"pub_date out of range",
         R"({"version":"1.8.0","pub_date":"2024-13-01T00:00:00Z","url":"https://x/p","signature":"S"})",
         "error: invalid value for `pub_date`: " + date_reason},
        {"no url", R"({"version":"1.8.0","signature":"S"})",
         "error: the `url` field was not set on the updater response"},
        {"null url and no signature", R"({"version":"1.8.0","url":null})",
         "error: the `url` field was not set on the updater response"},
        {"no signature", R"({"version":"1.8.0","url":"https://x/p"})",
         "error: the `signature` field was not set on the updater response"},
        {"platform entry without signature",
         R"({"version":"1.8.0","platforms":{"windows-x86_64":{"url":"https://x/a"}}})",
         "error: missing field `signature`"},
        {"platform entry without url",
         R"({"version":"1.8.0","platforms":{"windows-x86_64":{"signature":"S"}}})",
         "error: missing field `url`"},
        {"not an object", R"(["1.8.0"])", "error: invalid type: expected a release object"},
        {"not json", "<html>", "not json"},
        {"empty body", "", "not json"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.expected) << c.name;
}

TEST(ReleaseFormat, NotesAndDateAreKept) {
    // The body is a raw literal, so its \n reaches the reader as a JSON escape and has to come out
    // as a real line break, with the Cyrillic text untouched.
    auto parsed = parse_release(
        R"({"version":"1.8.0","notes":"Fixes\nи новое","pub_date":"2024-05-01T09:05:07.250+03:00","url":"https://x/p","signature":"S"})");
    ASSERT_TRUE(parsed && *parsed);
    const Release& r = **parsed;
    EXPECT_EQ(r.notes, "Fixes\nи новое");
    ASSERT_TRUE(r.pub_date);
    // The time stays in its own offset and is not moved to UTC. The hour loses its leading zero,
    // the fraction its trailing one (.250 becomes .25), and the offset gains seconds.
    EXPECT_EQ(r.pub_date->render(), "2024-05-01 9:05:07.25 +03:00:00");
    EXPECT_EQ(r.raw["url"], "https://x/p");
}

Release with_platforms(std::initializer_list<const char*> keys) {
    std::string body = R"({"version":"1.8.0","platforms":{)";
    bool first = true;
    for (const char* key : keys) {
        if (!first) body += ",";
        first = false;
        body += std::string("\"") + key + R"(":{"url":"https://x/)" + key + R"(","signature":"S"})";
    }
    body += "}}";
    return **parse_release(body);
}

// Found by the fuzz tier (release): a field nested a million levels deep
// overflowed the stack while the reader copied the document. Such an answer
// is no release, and nothing crashes.
TEST(ReleaseFormat, DeeplyNestedAnswerIsNoRelease) {
    const std::size_t depth = 1'000'000;
    const std::string body = R"({"version":"1.8.0","url":"https://x/p","signature":"S","notes":)" +
                             std::string(depth, '[') + std::string(depth, ']') + "}";
    const std::string got = outcome(body);
    // Either refusal will do, since the rule is only that the call returns and yields no release.
    // The printed text is cut to 80 characters to keep a failure readable.
    EXPECT_TRUE(got == "not json" || got.starts_with("error: ")) << got.substr(0, 80);
}

TEST(PlatformChoice, KeysAndFallbackOrder) {
    // The key that names the bundle kind comes first and the general one second; without a bundle
    // kind only the general key is left. choose_package walks the list in this order.
    EXPECT_EQ(platform_keys(Target{"windows", "x86_64", "nsis"}),
              (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
    EXPECT_EQ(platform_keys(Target{"linux", "x86_64", std::nullopt}),
              (std::vector<std::string>{"linux-x86_64"}));

    const auto keys = platform_keys(Target{"windows", "x86_64", "nsis"});
    // The document lists the general key first and still the nsis entry wins, so the order of the
    // wanted keys decides and not the order in the answer.
    auto both = choose_package(with_platforms({"windows-x86_64", "windows-x86_64-nsis"}), keys);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->url.href(), "https://x/windows-x86_64-nsis");
    // An msi entry is no substitute for nsis: its key is not among the wanted ones, so the choice
    // falls back to the general entry.
    auto plain = choose_package(with_platforms({"windows-x86_64", "windows-x86_64-msi"}), keys);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->url.href(), "https://x/windows-x86_64");

    auto none = choose_package(with_platforms({"linux-x86_64", "darwin-aarch64"}), keys);
    ASSERT_FALSE(none);
    // The message lists the wanted keys in the order they were tried, quoted, and not the keys the
    // answer offered.
    EXPECT_EQ(
        none.error().message,
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
        "response `platforms` object");
}

TEST(VersionRule, Table) {
    struct Case {
        const char* current;
        const char* release;
        bool allow_downgrades;
        bool update;
    };
    // Without downgrades a release has to be higher, build metadata included. With them a mere
    // difference is enough, so 1.7.10 replaces 1.7.11, but an equal version is still no update;
    // otherwise the same release would be offered again and again.
    const Case cases[] = {
        {"1.7.11", "1.7.11", false, false},
        {"1.7.11", "1.7.12", false, true},
        {"1.7.11", "1.8.0", false, true},
        {"1.7.11", "1.7.10", false, false},
        {"1.7.11", "1.7.12-beta.1", false, true},
        {"1.7.11", "1.7.11-beta.1", false, false},
        {"1.7.11-beta.2", "1.7.11-beta.11", false, true},  // numeric identifiers compare as numbers
        {"1.7.11-beta.2", "1.7.11-beta", false, false},    // shorter list is lower
        {"1.7.11-alpha", "1.7.11-beta", false, true},
        {"1.7.11-1", "1.7.11-alpha", false, true},  // numeric below non-numeric
        {"1.7.11+1", "1.7.11+2", false, true},      // build metadata breaks the tie
        {"1.7.11+2", "1.7.11+1", false, false},
        {"1.7.11", "1.7.11+1", false, true},
        {"1.7.11", "1.7.10", true, true},
        {"1.7.11", "1.7.11", true, false},
        {"1.7.11", "1.7.11+1", true, true},
        {"1.7.11", "1.7.11-rc.1", true, true},
    };
    for (const auto& c : cases) {
        // Both versions are dereferenced without a check, so a new row needs two spellings that
        // SemVer::parse accepts.
        EXPECT_EQ(is_update(*SemVer::parse(c.current), *SemVer::parse(c.release), c.allow_downgrades),
                  c.update)
            << c.current << " -> " << c.release << (c.allow_downgrades ? " (downgrades allowed)" : "");
    }
}

}  // namespace
}  // namespace tamo::update
