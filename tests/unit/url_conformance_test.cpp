// The URL parser against the web-platform conformance data: every case of
// urltestdata.json (the URL constructor), toascii.json (hosts through
// domain to ASCII) and percent-encoding.json (the query's percent-encoding).
// A failure lists every failing input, not just the first.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "base/url.hpp"

namespace tamo {
namespace {

using nlohmann::json;

// Inputs (toascii.json) that the IDNA library of this build gets wrong
// because its Unicode tables are older than the UTS #46 table the data
// follows. Each one is still checked: a listed input that starts passing is
// reported too, so the list cannot go stale. The list is for libidn2 2.3.3
// (the gtk backend), which disallows all five; newer tables ignore U+180E
// and U+206B and map U+04C0 -> U+04CF, U+2183 -> U+2184 (lower case) and
// U+2F868 -> U+36FC (its canonical ideograph).
const std::set<std::string>& known_idna_deviations() {
    static const std::set<std::string> inputs = {
        "look\u180Eout.net",  // MONGOLIAN VOWEL SEPARATOR
        "look\u206Bout.net",  // ACTIVATE SYMMETRIC SWAPPING
        "\u04C0.com",         // CYRILLIC LETTER PALOCHKA
        "\U0002F868.com",     // CJK COMPATIBILITY IDEOGRAPH-2F868
        "\u2183.com",         // ROMAN NUMERAL REVERSED ONE HUNDRED
#ifdef _WIN32
        // The win32 build asks the OS (IdnToAscii). The Windows tests run
        // under Wine, whose IdnToAscii is IDNA2003 with transitional mapping:
        // it maps the sharp s and final sigma (ß -> ss), drops joiners, and
        // applies the hyphen, bidi and symbol rules the URL Standard leaves
        // out. Real Windows may pass some of these; this list is Wine's.
        "a\u2020--",
        "-x.\u00DF",
        "x-.\u00DF",
        "x..\u00DF",
        "xn--a.\u00DF",
        "xn--zca.\u00DF",
        "ab--c.\u00DF",
        "\u064Aa",
        "\u0DC1\u0DCA\u200D\u0DBB\u0DD3",
        "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC",
        "x01234567890123456789012345678901234567890123456789012345678901\u2020",
        "x01234567890123456789012345678901234567890123456789012345678901x.\u00DF",
        "01234567890123456789012345678901234567890123456789."
        "01234567890123456789012345678901234567890123456789."
        "01234567890123456789012345678901234567890123456789."
        "01234567890123456789012345678901234567890123456789."
        "0123456789012345678901234567890123456789012345678.\u00DF",
        "fa\u00DF.de",
        "\u03B2\u03CC\u03BB\u03BF\u03C2.com",
        "\u0DC1\u0DCA\u200D\u0DBB\u0DD3.com",
        "\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.com",
        "look\u05BEout.net",
        "\u1E9E.com",
        "\u1E9E.foo.com",
#endif
    };
    return inputs;
}

// URL cases (urltestdata.json) that depend on the same OS mapping.
const std::set<std::string>& known_url_deviations() {
    static const std::set<std::string> inputs = {
#ifdef _WIN32
        "https://fa\u00DF.ExAmPlE/",
#endif
    };
    return inputs;
}

json load(const std::string& name) {
    const std::string path = std::string(TAMO_TESTDATA_DIR) + "/wpt/" + name;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "conformance data missing: " << path;
        return json();
    }
    try {
        return json::parse(in);
    } catch (const json::exception& e) {
        ADD_FAILURE() << "conformance data unreadable: " << path << ": " << e.what();
        return json();
    }
}

std::string quoted(const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

struct Tally {
    int total = 0;
    int passed = 0;
    int known_deviations = 0;
    std::ostringstream failures;

    void check(const std::string& input, const std::string& problem, bool listed_as_deviation) {
        ++total;
        if (listed_as_deviation) {
            if (problem.empty()) {
                failures << "  " << quoted(input) << ": listed as a known deviation but passes\n";
            } else {
                ++known_deviations;
            }
        } else if (problem.empty()) {
            ++passed;
        } else {
            failures << "  " << quoted(input) << ": " << problem << "\n";
        }
    }
};

// Compares one field; appends a description of a mismatch to `problem`.
void compare(std::string& problem, const char* field, const std::string& actual, const json& expected) {
    if (!expected.is_string()) return;
    const auto want = expected.get<std::string>();
    if (actual != want)
        problem += std::string(field) + " is " + quoted(actual) + ", expected " + quoted(want) + "; ";
}

std::string check_url_case(const json& c) {
    const auto input = c.at("input").get<std::string>();
    const bool expect_failure = c.value("failure", false);
    Result<Url> url = fail("no base");
    if (c.contains("base") && c.at("base").is_string()) {
        auto base = Url::parse(c.at("base").get<std::string>());
        if (!base) return expect_failure ? "" : "base failed to parse: " + base.error().message;
        url = Url::parse(input, &*base);
    } else {
        url = Url::parse(input);
    }
    if (expect_failure) return url ? "parsed to " + quoted(url->href()) + ", expected failure" : "";
    if (!url) return "failed (" + url.error().message + ")";
    std::string problem;
    compare(problem, "href", url->href(), c.value("href", json()));
    compare(problem, "protocol", url->protocol(), c.value("protocol", json()));
    compare(problem, "username", url->username, c.value("username", json()));
    compare(problem, "password", url->password, c.value("password", json()));
    compare(problem, "host", url->host_api(), c.value("host", json()));
    compare(problem, "hostname", url->hostname(), c.value("hostname", json()));
    compare(problem, "port", url->port_api(), c.value("port", json()));
    compare(problem, "pathname", url->pathname(), c.value("pathname", json()));
    compare(problem, "search", url->search(), c.value("search", json()));
    compare(problem, "hash", url->hash(), c.value("hash", json()));
    compare(problem, "origin", url->origin(), c.value("origin", json()));
    return problem;
}

// As the web-platform harness does: the input is the host of an https URL.
std::string check_toascii_case(const json& c) {
    const auto input = c.at("input").get<std::string>();
    auto url = Url::parse("https://" + input + "/x");
    const json& output = c.at("output");
    if (output.is_null()) return url ? "host is " + quoted(url->hostname()) + ", expected failure" : "";
    if (!url) return "failed (" + url.error().message + ")";
    std::string problem;
    compare(problem, "host", url->host_api(), output);
    compare(problem, "hostname", url->hostname(), output);
    compare(problem, "pathname", url->pathname(), json("/x"));
    compare(problem, "href", url->href(), json("https://" + output.get<std::string>() + "/x"));
    return problem;
}

// The data describes the query of a document's URL in the given encoding;
// the URL parser always encodes in UTF-8, so only that column applies. As in
// the web-platform harness, the input is both the query and the fragment of
// https://doesnotmatter.invalid/, and the fragment is always UTF-8.
std::string check_percent_encoding_case(const json& c) {
    const auto input = c.at("input").get<std::string>();
    const auto utf8 = c.at("output").at("utf-8").get<std::string>();
    auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url) return "failed (" + url.error().message + ")";
    std::string problem;
    compare(problem, "search", url->search(), json("?" + utf8));
    compare(problem, "hash", url->hash(), json("#" + utf8));
    return problem;
}

void report(const char* file, const Tally& tally) {
    std::cout << file << ": " << tally.passed << " of " << tally.total << " cases pass";
    if (tally.known_deviations > 0) std::cout << ", " << tally.known_deviations << " known IDNA deviations";
    std::cout << "\n";
    EXPECT_TRUE(tally.failures.str().empty()) << file << " failing cases:\n" << tally.failures.str();
}

TEST(UrlConformance, UrlTestData) {
    const json data = load("urltestdata.json");
    ASSERT_TRUE(data.is_array()) << "urltestdata.json must hold an array of cases";
    Tally tally;
    for (const json& c : data) {
        if (!c.is_object()) continue;  // comments
        const auto input = c.at("input").get<std::string>();
        tally.check(input, check_url_case(c), known_url_deviations().contains(input));
    }
    ASSERT_GT(tally.total, 500) << "urltestdata.json holds too few cases";
    report("urltestdata.json", tally);
}

TEST(UrlConformance, ToAsciiData) {
    const json data = load("toascii.json");
    ASSERT_TRUE(data.is_array()) << "toascii.json must hold an array of cases";
    Tally tally;
    for (const json& c : data) {
        if (!c.is_object()) continue;
        const auto input = c.at("input").get<std::string>();
        tally.check(input, check_toascii_case(c), known_idna_deviations().contains(input));
    }
    EXPECT_EQ(tally.known_deviations, static_cast<int>(known_idna_deviations().size()))
        << "every listed deviation must be a failing case of the data";
    ASSERT_GT(tally.total, 50) << "toascii.json holds too few cases";
    report("toascii.json", tally);
}

TEST(UrlConformance, PercentEncodingData) {
    const json data = load("percent-encoding.json");
    ASSERT_TRUE(data.is_array()) << "percent-encoding.json must hold an array of cases";
    Tally tally;
    for (const json& c : data) {
        if (!c.is_object()) continue;  // comments
        tally.check(c.at("input").get<std::string>(), check_percent_encoding_case(c), false);
    }
    report("percent-encoding.json", tally);
}

}  // namespace
}  // namespace tamo
