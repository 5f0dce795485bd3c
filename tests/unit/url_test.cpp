// Targeted URL tests for what the conformance data does not reach: form
// encoding, path replacement, ports, origins, the error texts, the
// percent-encode sets one by one and strict domain to ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/percent_encode.hpp"
#include "base/url.hpp"

namespace tamo {
namespace {

// A failed parse records a non-fatal failure and gives back a default Url, so a caller's loop
// still goes through its remaining rows. The ASSERT macros could not be used here, since they
// return without a value and this function must return one.
Url parse_ok(std::string_view input) {
    auto url = Url::parse(input);
    EXPECT_TRUE(url.has_value()) << input << ": " << (url ? "" : url.error().message);
    return url ? *url : Url{};
}

// No pairs give an empty string, but one pair with an empty name and value still gives "=". A
// space becomes '+', which is why a literal '+' has to become %2B, and '&' and '=' inside a value
// are escaped so that they cannot split it. Text beyond ASCII goes byte by byte: Ё is D0 81 in
// UTF-8 and so gives %D0%81.
TEST(FormUrlencode, EncodesPairsLikeAnHtmlForm) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{"", ""}}, "="},
        {{{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
        {{{"q", "x+y"}, {"lang", "ru"}}, "q=x%2By&lang=ru"},
        {{{"name", "Ёлка ~!'()*-._"}}, "name=%D0%81%D0%BB%D0%BA%D0%B0+%7E%21%27%28%29*-._"},
        {{{"path", "/a?b#c%"}}, "path=%2Fa%3Fb%23c%25"},
    };
    for (const Case& c : cases) EXPECT_EQ(form_urlencode(c.pairs), c.expected);
}

// The whole href is compared, not just the path, so each row also checks that the scheme, the host
// and whatever follows the path are left as they were.
TEST(UrlSetPath, ReplacesThePathLikeThePathnameSetter) {
    struct Case {
        const char* url;
        const char* path;
        const char* expected_href;
    };
    // In the second row ".." removes the "c d" before it and "." adds nothing, so "c d/../e/./f"
    // ends as /e/f and the space never needs encoding. "C|" becomes "C:" as a drive letter of a
    // file URL.
    const Case cases[] = {
        // Query and fragment stay; the old path goes.
        {"https://h.example/a/b?q=1#f", "/c/abc", "https://h.example/c/abc?q=1#f"},
        // A missing leading slash is added; dot segments resolve.
        {"https://h.example/a/b", "c d/../e/./f", "https://h.example/e/f"},
        // '?' and '#' are part of the new path, not a query or fragment.
        {"https://h.example/", "/a?b#c", "https://h.example/a%3Fb%23c"},
        // Backslashes are slashes in special URLs only.
        {"https://h.example/", "\\a\\b", "https://h.example/a/b"},
        {"sc://h/x", "\\a", "sc://h/\\a"},
        {"file:///old", "C|/dir", "file:///C:/dir"},
        // Tabs and newlines are dropped, as from any URL input.
        {"https://h.example/", "/a\tb\n", "https://h.example/ab"},
        // An opaque path cannot be replaced.
        {"mailto:someone@example.com", "/x", "mailto:someone@example.com"},
    };
    for (const Case& c : cases) {
        Url url = parse_ok(c.url);
        url.set_path(c.path);
        EXPECT_EQ(url.href(), c.expected_href) << c.url << " with path " << c.path;
    }
}

// The port field has no value when the number is the scheme's default, while effective_port()
// fills that default in. Code that needs a number to connect to must use the latter, and both stay
// empty for a scheme without a default.
TEST(UrlPort, DefaultPortIsNeverStoredButIsEffective) {
    struct Case {
        const char* url;
        std::optional<std::uint16_t> port;
        std::optional<std::uint16_t> effective;
    };
    // Ports compare as numbers, so 0443 is 443 and is dropped for https. Port 80 is kept for
    // https, where it is not the default, and for sc, which has none.
    const Case cases[] = {
        {"http://h/", std::nullopt, 80},
        {"http://h:80/", std::nullopt, 80},
        {"https://h:0443/", std::nullopt, 443},
        {"https://h:80/", 80, 80},
        {"ws://h/", std::nullopt, 80},
        {"wss://h:8443/", 8443, 8443},
        {"ftp://h/", std::nullopt, 21},
        {"file:///x", std::nullopt, std::nullopt},
        {"sc://h:80/", 80, 80},
        {"sc://h/", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Url url = parse_ok(c.url);
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.effective_port(), c.effective) << c.url;
    }
}

// The origin leaves out user, password, path, query, fragment and a default port, and uses the
// host as parsed: lower case, with 127.1 written out as 127.0.0.1. A blob URL takes the origin of
// the URL in its path, but an ftp URL there, or text that does not parse, gives "null".
TEST(UrlOrigin, TupleForWebSchemesOpaqueOtherwise) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://User:Pw@Chat.Example.COM:443/a?b#c", "https://chat.example.com"},
        {"http://h:8080/", "http://h:8080"},
        {"ws://[::1]:9/", "ws://[::1]:9"},
        {"wss://127.1/", "wss://127.0.0.1"},
        {"ftp://h/", "ftp://h"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example"},
        {"blob:https://h.example:8443/uuid", "https://h.example:8443"},
        {"blob:ftp://h/uuid", "null"},
        {"blob:not a url", "null"},
        {"file:///etc/hosts", "null"},
        {"data:text/plain,x", "null"},
        {"sc://h/", "null"},
    };
    for (const auto& [input, origin] : cases) EXPECT_EQ(parse_ok(input).origin(), origin) << input;
}

// The texts are compared exactly, so rewording a message in the parser means changing it here.
// Several rows sit just past a limit: 65536 is one more than a 16-bit port holds, and 0x100000000
// is 2^32, one more than the largest IPv4 address. %25 and %20 are refused because the host is
// percent-decoded before its characters are checked. The bytes C2 AD are a soft hyphen, which the
// mapping removes, leaving no domain at all.
TEST(UrlParseErrors, SayWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"foo/bar", "relative URL without a base"},
        {"", "relative URL without a base"},
        {"http://", "empty host"},
        {"https://user@/x", "empty host"},
        {"http://h:65536/", "invalid port number"},
        {"http://h:8o/", "invalid port number"},
        {"http://1.2.3.256/", "invalid IPv4 address"},
        {"http://0x100000000/", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "invalid IPv4 address"},
        {"http://[1::2::3]/", "invalid IPv6 address"},
        {"http://[::1/", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
#ifndef _WIN32  // the OS's IDNA2003 mapping (see the conformance test) takes ß to "ss"
        {"http://xn--a.\xC3\x9F/", "invalid international domain name"},
#endif
        {"http://\xC2\xAD/", "invalid international domain name"},
        {"http://a%20b/", "invalid domain character"},
        {"http://a<b/", "invalid domain character"},
        {"http://%25/", "invalid domain character"},
        {"sc://a b/", "invalid host character"},
    };
    for (const auto& [input, message] : cases) {
        auto url = Url::parse(input);
        // This has to be an ASSERT, because error() may not be read from a result that holds a
        // value. It ends the whole test, so later rows go unchecked after an input that wrongly
        // parses. The href in the message is read only in that case.
        ASSERT_FALSE(url.has_value()) << input << " parsed to " << url->href();
        EXPECT_EQ(url.error().message, message) << input;
    }
}

// The base path ends in a slash, so b counts as a folder: ".." removes it and c lands in /a/. When
// the base itself does not parse, the error is the base's own message behind the prefix "invalid
// base URL: ".
TEST(UrlParse, BaseGivenAsText) {
    auto url = Url::parse("../c?x", "https://h.example/a/b/");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), "https://h.example/a/c?x");

    auto bad = Url::parse("c", "not a base");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "invalid base URL: relative URL without a base");
}

// The kind depends on the scheme as well as the text: h.example is a domain under https but opaque
// under sc. 0x7f.1 is IPv4 because hexadecimal parts and fewer than four parts are accepted.
TEST(UrlParse, HostKinds) {
    const std::pair<const char*, HostKind> cases[] = {
        {"https://h.example/", HostKind::Domain},
        {"https://10.0.0.1/", HostKind::Ipv4},
        {"https://0x7f.1/", HostKind::Ipv4},
        {"https://[::ffff:1.2.3.4]/", HostKind::Ipv6},
        {"sc://h.example/", HostKind::Opaque},
        {"file:///x", HostKind::Empty},
        {"sc:///x", HostKind::Empty},
    };
    for (const auto& [input, kind] : cases) EXPECT_EQ(parse_ok(input).host_kind, kind) << input;
    EXPECT_FALSE(parse_ok("sc:/x").host.has_value());
}

// Each set against all ASCII punctuation, two controls and a two-byte letter.
TEST(PercentEncode, EachSetEncodesWhatTheStandardLists) {
    // The last two bytes are é in UTF-8, and each is encoded on its own. '%' is among the input
    // because most sets leave it alone, so escapes already present in a text are not encoded
    // twice.
    const std::string input = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x01\x7F\xC3\xA9";
    // SpecialQuery adds only the apostrophe to Query. Fragment encodes the backquote but not '#',
    // and Query the reverse. Component is the first row here to encode '%' itself, and
    // FormUrlencoded adds ! ' ( ) and ~ to it.
    const std::pair<EncodeSet, const char*> cases[] = {
        {EncodeSet::C0Control, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~%01%7F%C3%A9"},
        {EncodeSet::Fragment, "%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~%01%7F%C3%A9"},
        {EncodeSet::Query, "%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~%01%7F%C3%A9"},
        {EncodeSet::SpecialQuery, "%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~%01%7F%C3%A9"},
        {EncodeSet::Path, "%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~%01%7F%C3%A9"},
        {EncodeSet::Userinfo,
         "%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%01%7F%C3%A9"},
        {EncodeSet::Component,
         "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%01%7F%C3%A9"},
        {EncodeSet::FormUrlencoded,
         "%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%7E%01%7F%"
         "C3%A9"},
    };
    for (const auto& [set, expected] : cases) {
        EXPECT_EQ(percent_encode(input, set), expected) << static_cast<int>(set);
    }
    // The third argument writes a space as '+'. Without it the same set gives %20, as in the last
    // row above.
    EXPECT_EQ(percent_encode("a b", EncodeSet::FormUrlencoded, true), "a+b");
}

// Hex digits count in either case. A '%' without two of them after it is copied as it stands, so
// in "%zz%4%" nothing changes.
TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
    EXPECT_EQ(percent_decode("%41%62%e2%82%AC"), "Ab\xE2\x82\xAC");
    EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
    // The '%' that comes out of an escape is not read again as the start of another one.
    EXPECT_EQ(percent_decode("100%25"), "100%");
    // The expected string is built by length, because a "\0" literal would convert to an empty
    // string.
    EXPECT_EQ(percent_decode(std::string_view("%00", 3)), std::string(1, '\0'));
}

// DNS allows a label at most 63 bytes and no empty label in the middle of a name. The two label
// lengths stand on either side of that limit.
TEST(DomainToAscii, StrictModeChecksDnsLengths) {
    const std::string label63(63, 'a');
    const std::string label64(64, 'a');
    EXPECT_EQ(domain_to_ascii("Example.COM", true), "example.com");
    EXPECT_EQ(domain_to_ascii(label63 + ".example", true), label63 + ".example");
    EXPECT_FALSE(domain_to_ascii(label64 + ".example", true).has_value());
    EXPECT_FALSE(domain_to_ascii("a..example", true).has_value());
    // Without strictness the same names pass, as in URLs.
    EXPECT_EQ(domain_to_ascii(label64 + ".example", false), label64 + ".example");
    EXPECT_EQ(domain_to_ascii("a..example", false), "a..example");
    // Strict mode validates ASCII labels in Punycode form too.
    EXPECT_EQ(domain_to_ascii("xn--a.example", false), "xn--a.example");
#ifndef _WIN32  // the OS does not decode and re-check Punycode labels
    EXPECT_FALSE(domain_to_ascii("xn--a.example", true).has_value());
#endif
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the 'c' of "cher" would be read as part of \xBC.
    EXPECT_EQ(domain_to_ascii("B\xC3\xBC"
                              "cher.example",
                              true),
              "xn--bcher-kva.example");
}

}  // namespace
}  // namespace tamo
