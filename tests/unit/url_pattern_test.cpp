#include "base/url_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamo {
namespace {

// The eight component patterns, space-separated, "·" standing for "".
std::string shown(const UrlPattern::Components& c) {
    std::string out;
    for (const std::string* part :
         {&c.protocol, &c.username, &c.password, &c.hostname, &c.port, &c.pathname, &c.search, &c.hash}) {
        if (!out.empty()) out += ' ';
        out += part->empty() ? "·" : *part;
    }
    return out;
}

UrlPattern must_parse(std::string_view text) {
    auto p = UrlPattern::parse(text);
    EXPECT_TRUE(p.has_value()) << text << ": " << (p ? "" : p.error().message);
    return p.value_or(UrlPattern{});
}

class ServiceOriginPattern : public ::testing::Test {
protected:
    // "https://" + service host + "/*", as the access policy builds it.
    const UrlPattern pattern = must_parse("https://chat.tamoapp.ru/*");
};

TEST_F(ServiceOriginPattern, HasTheStandardsComponents) {
    // Port "" (default only) because a host was given without one; the
    // components after the pathname and the credentials were not written
    // and so are wildcards.
    EXPECT_EQ(shown(pattern.components()), "https * * chat.tamoapp.ru · /* * *");
}

struct Address {
    const char* url;
    bool matches;
};

TEST_F(ServiceOriginPattern, MatchesExactlyTheServiceOrigin) {
    const Address cases[] = {
        {"https://chat.tamoapp.ru/", true},
        {"https://chat.tamoapp.ru", true},
        {"https://chat.tamoapp.ru/a/b?c=d&e#frag", true},
        {"https://chat.tamoapp.ru/?", true},
        {"HTTPS://CHAT.TamoApp.RU/x", true},      // scheme and host are lower-cased
        {"https://chat.tamoapp.ru:443/x", true},  // the default port is no port
        {"https://chat%2Etamoapp.ru/", true},     // the host is percent-decoded
        {"https:chat.tamoapp.ru/x", true},        // special scheme, slashes implied
        {"https://chat.tamoapp.ru:8443/", false},
        {"https://chat.tamoapp.ru:80/", false},
        {"https://chat.tamoapp.ru:0/", false},
        {"http://chat.tamoapp.ru/", false},
        {"wss://chat.tamoapp.ru/", false},
        {"blob:https://chat.tamoapp.ru/0-1", false},
        {"https://evil.chat.tamoapp.ru/", false},
        {"https://chat.tamoapp.ru.evil.example/", false},
        {"https://chat.tamoapp.ruu/", false},
        {"https://chat.tamoapp.ru./", false},
        {"https://chat.tamoapp.ru@evil.example/", false},
        {"https://evil.example/https://chat.tamoapp.ru/", false},
        {"https://evil.example/?https://chat.tamoapp.ru/", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pattern.matches(std::string_view(c.url)), c.matches) << c.url;
        if (auto url = Url::parse(c.url)) {
            EXPECT_EQ(pattern.matches(*url), c.matches) << c.url;
        }
    }
}

TEST_F(ServiceOriginPattern, AcceptsCredentialsInTheAddress) {
    // The standard leaves username and password as "*" unless the pattern
    // spells them out, so an address carrying credentials still matches.
    // The host is what the pattern pins, and it is checked.
    EXPECT_TRUE(pattern.matches(std::string_view("https://user:secret@chat.tamoapp.ru/")));
    EXPECT_TRUE(pattern.matches(std::string_view("https://user@chat.tamoapp.ru/")));
    EXPECT_FALSE(pattern.matches(std::string_view("https://chat.tamoapp.ru:pw@evil.example/")));
}

struct Canonical {
    const char* pattern;
    const char* components;
};

TEST(UrlPatternParse, SplitsAndCanonicalisesComponents) {
    const Canonical cases[] = {
        {"HTTPS://Chat.TamoApp.RU/*", "https * * chat.tamoapp.ru · /* * *"},
        {"https://h.example:443/*", "https * * h.example · /* * *"},
        {"https://h.example:0443/*", "https * * h.example · /* * *"},
        {"https://h.example:8443/*", "https * * h.example 8443 /* * *"},
        {"http://h.example:80/", "http * * h.example · / * *"},
        {"http://h.example:443/", "http * * h.example 443 / * *"},
        {"https://h.example:*/*", "https * * h.example * /* * *"},
        // A host alone: any path on that origin.
        {"https://h.example", "https * * h.example · * * *"},
        // Components before a later one default to empty or "/".
        {"https://h.example?q=1", "https * * h.example · / q=1 *"},
        {"https://h.example/p#top", "https * * h.example · /p · top"},
        {"https://h.example/p?#", "https * * h.example · /p · ·"},
        {"https://h.example/a b/../c/*", "https * * h.example · /c/* * *"},
        {"https://h.example/\xC3\xA9/*", "https * * h.example · /%C3%A9/* * *"},
        {"https://h.example/x?a b", "https * * h.example · /x a%20b *"},
        {"https://*.h.example/*", "https * * *.h.example · /* * *"},
        {"*://h.example/*", "* * * h.example · /* * *"},
        {"https://user\\:pw@h.example/", "https user pw h.example · / * *"},
        {"https://[\\:\\:1]:8443/*", "https * * [\\:\\:1] 8443 /* * *"},  // ':' is escaped in patterns
        {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/*",
         "https * * xn--e1afmkfd.xn--p1ai · /* * *"},
        // Not special: no authority, an opaque path.
        {"mailto:*", "mailto * * · · * * *"},
    };
    for (const auto& c : cases) {
        const auto p = UrlPattern::parse(c.pattern);
        ASSERT_TRUE(p.has_value()) << c.pattern << ": " << p.error().message;
        EXPECT_EQ(shown(p->components()), c.components) << c.pattern;
    }
}

struct Refused {
    const char* pattern;
    const char* message_start;
};

TEST(UrlPatternParse, RefusesWhatItDoesNotSupport) {
    const Refused cases[] = {
        {"https://h.example/:id", "unsupported URL pattern syntax ':id' in the pathname \"/:id\""},
        {"https://h.example/(\\d+)", "unsupported URL pattern syntax '(\\d+)' in the pathname"},
        {"https://h.example/{a}", "unsupported URL pattern syntax '{' in the pathname"},
        {"https://h.example/a+", "unsupported URL pattern syntax '+' in the pathname"},
        {"https://h.example/**", "unsupported URL pattern syntax '*' in the pathname"},
        // After a wildcard, '?' is its modifier, not the start of the query.
        {"https://h.example/*?q", "unsupported URL pattern syntax '?' in the pathname \"/*?q\""},
        // ":pw" is a named group in the username (escape it to mean a password).
        {"https://user:pw@h.example/", "unsupported URL pattern syntax ':pw' in the username \"user:pw\""},
        {"https://:name.example/", "unsupported URL pattern syntax ':name' in the hostname"},
        // Unescaped colons inside brackets are pattern syntax too.
        {"https://[::1]/", "invalid URL pattern syntax in the hostname \"[::1]\""},
        {"https://h.example/a\\", "invalid URL pattern syntax in the pathname \"/a\\\""},
        {"https://h.example:99999/", "invalid URL pattern: the port \"99999\" is not a number"},
        {"https://h.example:8x/", "invalid URL pattern: the port \"8x\" is not a number"},
        {"https://h example/", "invalid URL pattern: the hostname \"h example\" is not a valid host"},
        {"https://[\\:\\:g]/", "invalid URL pattern: the hostname \"[::g]\" is not a valid IPv6 address"},
        {"1https://h.example/", "invalid URL pattern: the protocol \"1https\" is not a valid scheme"},
        {"/relative/*", "invalid URL pattern \"/relative/*\": it has no protocol"},
        {"", "invalid URL pattern \"\": it has no protocol"},
    };
    for (const auto& c : cases) {
        const auto p = UrlPattern::parse(c.pattern);
        ASSERT_FALSE(p.has_value()) << "'" << c.pattern << "' was accepted";
        EXPECT_TRUE(p.error().message.starts_with(c.message_start))
            << "pattern '" << c.pattern << "'\n  error: " << p.error().message
            << "\n  expected start: " << c.message_start;
    }
}

struct PatternCase {
    const char* pattern;
    const char* url;
    bool matches;
};

TEST(UrlPatternMatch, LiteralsAndWildcardsPerComponent) {
    const PatternCase cases[] = {
        // "/api/*" is "/api" then "/" and anything.
        {"https://h.example/api/*", "https://h.example/api/", true},
        {"https://h.example/api/*", "https://h.example/api/v1/x?y#z", true},
        {"https://h.example/api/*", "https://h.example/api", false},
        {"https://h.example/api/*", "https://h.example/apix", false},
        // A literal path with nothing after it.
        {"https://h.example/p", "https://h.example/p?any#any", true},
        {"https://h.example/p", "https://h.example/p/", false},
        {"https://h.example/p", "https://h.example/P", false},
        // The pattern's path goes through the same canonicalisation.
        {"https://h.example/a b", "https://h.example/a%20b", true},
        {"https://h.example/x/../a", "https://h.example/a", true},
        // A literal query; the fragment stays free.
        {"https://h.example/p?a=1", "https://h.example/p?a=1#f", true},
        {"https://h.example/p?a=1", "https://h.example/p?a=2", false},
        {"https://h.example/p?a=1", "https://h.example/p", false},
        // A literal fragment needs an empty query.
        {"https://h.example/p#f", "https://h.example/p#f", true},
        {"https://h.example/p#f", "https://h.example/p?q#f", false},
        // Wildcards inside a component.
        {"https://*.h.example/*", "https://a.b.h.example/", true},
        {"https://*.h.example/*", "https://h.example/", false},
        {"https://h.example/*/end", "https://h.example/a/b/end", true},
        {"https://h.example/*/end", "https://h.example/end", false},
        {"https://h.example:*/*", "https://h.example:8443/", true},
        {"https://h.example:*/*", "https://h.example/", true},
        {"*://h.example/*", "ftp://h.example/f", true},
        // Explicit credentials pin them.
        {"https://user\\:pw@h.example/*", "https://user:pw@h.example/", true},
        {"https://user\\:pw@h.example/*", "https://h.example/", false},
        {"https://user\\:pw@h.example/*", "https://user:other@h.example/", false},
        // IPv6 and international hosts compare in their serialised form.
        {"https://[\\:\\:1]/*", "https://[0:0::1]/x", true},
        {"https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/*",
         "https://xn--e1afmkfd.xn--p1ai/", true},
        // Non-special scheme with an opaque path.
        {"mailto:*", "mailto:someone@h.example", true},
        {"mailto:*", "https://h.example/", false},
    };
    for (const auto& c : cases) {
        const UrlPattern p = must_parse(c.pattern);
        EXPECT_EQ(p.matches(std::string_view(c.url)), c.matches) << c.pattern << " vs " << c.url;
    }
}

TEST(UrlPatternMatch, AnEmptyPatternObjectMatchesNothing) {
    EXPECT_FALSE(UrlPattern{}.matches(std::string_view("https://h.example/")));
}

}  // namespace
}  // namespace tamo
