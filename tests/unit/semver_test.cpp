/*
 * Pins down how version text is read, written back, rejected and ordered. Good input goes through
 * must_parse, and the result is checked by its fields, by to_string or by one of the two
 * orderings. Bad input goes to SemVer::parse directly, because the exact message is what is
 * tested. precedence leaves build metadata out of the order, while compare_with_build uses it to
 * break ties. The tables of ordered versions are checked in both directions, so an ordering that
 * is right only one way round fails.
 */
#include "base/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamo {
namespace {

// A text that does not parse fails the test with the parser's message but does not stop it: the
// caller goes on with a default SemVer, so later failures may only follow from the first.
SemVer must_parse(std::string_view text) {
    auto v = SemVer::parse(text);
    EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().message);
    return v.value_or(SemVer{});
}

TEST(SemVerParse, ReadsAllFiveParts) {
    // Only the first hyphen opens the pre-release; the one in "x-y" belongs to the identifier. The
    // dots split both lists, and the plus sign ends the pre-release.
    const SemVer v = must_parse("1.20.300-rc.1.x-y+build.05.z");
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 20u);
    EXPECT_EQ(v.patch, 300u);
    EXPECT_EQ(v.pre, (std::vector<std::string>{"rc", "1", "x-y"}));
    // Build metadata keeps leading zeros: they are not numbers to SemVer.
    EXPECT_EQ(v.build, (std::vector<std::string>{"build", "05", "z"}));
}

TEST(SemVerParse, RoundTripsThroughToString) {
    // The edges here are the largest 64-bit number as major version, and a lone hyphen, which is a
    // valid identifier both as build metadata ("1.0.0+-") and as pre-release ("1.0.0--").
    for (const char* text :
         {"0.0.0", "1.7.11", "1.7.11+2", "1.0.0-alpha", "1.0.0-0.3.7", "1.0.0-x.7.z.92+exp.sha.5114f85",
          "18446744073709551615.0.1", "1.0.0+-", "1.0.0--"}) {
        EXPECT_EQ(must_parse(text).to_string(), text);
    }
}

struct BadVersion {
    const char* text;
    const char* message;
};

TEST(SemVerParse, ErrorsNameTheFault) {
    // The part named is the one being read when parsing stops. "1" fails in the major version,
    // because a dot must still follow it, while "1.2." has passed that dot and fails in the patch
    // version. A character outside ASCII is quoted whole, both bytes of it. 18446744073709551616
    // is one more than 64 bits can hold.
    const BadVersion cases[] = {
        {"", "empty string, expected a semantic version"},
        {"v1.2.3", "unexpected character 'v' while parsing major version number"},
        {" 1.2.3", "unexpected character ' ' while parsing major version number"},
        {"1.x.3", "unexpected character 'x' while parsing minor version number"},
        {"1.2.x", "unexpected character 'x' while parsing patch version number"},
        {"1", "unexpected end of input while parsing major version number"},
        {"1.2", "unexpected end of input while parsing minor version number"},
        {"1.2.", "unexpected end of input while parsing patch version number"},
        {"1,2.3", "unexpected character ',' while parsing major version number"},
        {"01.2.3", "invalid leading zero in major version number"},
        {"1.02.3", "invalid leading zero in minor version number"},
        {"1.2.03", "invalid leading zero in patch version number"},
        {"1.2.3 ", "unexpected character ' ' after patch version number"},
        {"1.2.3.4", "unexpected character '.' after patch version number"},
        {"1.2.3-", "empty identifier segment in pre-release identifier"},
        {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
        {"1.2.3-a.", "empty identifier segment in pre-release identifier"},
        {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
        {"1.2.3-01", "invalid leading zero in pre-release identifier"},
        {"1.2.3-a_b", "unexpected character '_' while parsing pre-release identifier"},
        {"1.2.3-\xC3\xA9", "unexpected character '\xC3\xA9' while parsing pre-release identifier"},
        {"1.2.3+", "empty identifier segment in build metadata"},
        {"1.2.3+a..b", "empty identifier segment in build metadata"},
        {"1.2.3+a+b", "unexpected character '+' while parsing build metadata"},
        {"1.2.3+a b", "unexpected character ' ' while parsing build metadata"},
        {"18446744073709551616.0.0", "value of major version number exceeds 18446744073709551615"},
        {"1.99999999999999999999.0", "value of minor version number exceeds 18446744073709551615"},
    };
    for (const auto& c : cases) {
        const auto v = SemVer::parse(c.text);
        // Fatal, because the next line reads the error, which exists only when parsing failed.
        ASSERT_FALSE(v.has_value()) << "'" << c.text << "' parsed";
        EXPECT_EQ(v.error().message, c.message) << "input '" << c.text << "'";
    }
}

// Each row lists versions in strictly increasing precedence.
TEST(SemVerPrecedence, FollowsTheRankingRules) {
    // Numeric identifiers have no 64-bit limit, unlike the three main numbers: the 20-digit one
    // must parse and rank above 10. A digit followed by a letter, as in "1a", makes the identifier
    // alphanumeric, so it ranks above 999.
    const std::vector<std::vector<const char*>> chains = {
        // The example chain of SemVer 2.0.0 section 11.
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
         "1.0.0-rc.1", "1.0.0"},
        // Numbers compare as numbers, not as text.
        {"1.9.0", "1.10.0", "1.10.1", "2.0.0", "10.0.0"},
        {"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999"},
        // Numeric below alphanumeric, alphanumerics in ASCII order.
        {"1.0.0-999", "1.0.0-1a", "1.0.0-A", "1.0.0-Z", "1.0.0-a"},
        {"1.0.0-a-", "1.0.0-a-b", "1.0.0-ab"},
        // Shorter list below a longer one that starts with it.
        {"1.0.0-a", "1.0.0-a.0", "1.0.0-a.0.0"},
    };
    for (const auto& chain : chains) {
        // Compares neighbours only. Writing the bound as i + 1 < size keeps an empty chain from
        // wrapping around, as size - 1 would.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const SemVer lo = must_parse(chain[i]);
            const SemVer hi = must_parse(chain[i + 1]);
            EXPECT_EQ(precedence(lo, hi), std::strong_ordering::less) << chain[i] << " < " << chain[i + 1];
            EXPECT_EQ(precedence(hi, lo), std::strong_ordering::greater) << chain[i + 1] << " > " << chain[i];
        }
    }
}

TEST(SemVerPrecedence, IgnoresBuildMetadata) {
    EXPECT_EQ(precedence(must_parse("1.7.11+2"), must_parse("1.7.11+1")), std::strong_ordering::equal);
    EXPECT_EQ(precedence(must_parse("1.7.11"), must_parse("1.7.11+1")), std::strong_ordering::equal);
    // Build metadata cannot lift a pre-release: with "+zzz" it is still below the plain 1.0.0.
    EXPECT_EQ(precedence(must_parse("1.0.0-rc.1+zzz"), must_parse("1.0.0")), std::strong_ordering::less);
}

struct BuildCase {
    const char* lower;
    const char* higher;
};

TEST(SemVerCompareWithBuild, BuildMetadataBreaksTies) {
    // Build lists are compared piece by piece like pre-releases, except that having none ranks
    // lowest, where a version without a pre-release ranks highest. "01" and "1" are equal as
    // numbers, so their text has to settle it, or two different versions would compare as equal.
    const BuildCase cases[] = {
        {"1.7.11+1", "1.7.11+2"},
        {"1.7.11+2", "1.7.11+10"},  // numeric, not textual
        {"1.7.11", "1.7.11+0"},     // none is below any
        {"1.7.11+build", "1.7.11+build.1"},
        {"1.7.11+9", "1.7.11+a"},   // numeric below alphanumeric
        {"1.7.11+01", "1.7.11+1"},  // same value: the text decides
        {"1.7.11+999", "1.7.12"},   // precedence comes first
        {"1.7.12-rc.1+9", "1.7.12"},
    };
    for (const auto& c : cases) {
        const SemVer lo = must_parse(c.lower);
        const SemVer hi = must_parse(c.higher);
        EXPECT_EQ(compare_with_build(lo, hi), std::strong_ordering::less) << c.lower << " < " << c.higher;
        EXPECT_EQ(compare_with_build(hi, lo), std::strong_ordering::greater) << c.higher << " > " << c.lower;
    }
    // Equality is left for versions that match in every part, build metadata included.
    EXPECT_EQ(compare_with_build(must_parse("1.7.11+a.1"), must_parse("1.7.11+a.1")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace tamo
