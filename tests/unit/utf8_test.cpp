#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamo {
namespace {

#define FFFD "\xEF\xBF\xBD"

struct Case {
    std::string input;
    std::string lossy;
};

// Each row's expectation counts one U+FFFD per maximal invalid subpart, as
// the Unicode standard (section 3.9, table 3-8) and the WHATWG decoder do.
TEST(Utf8, ReplacesEachMaximalInvalidSubpart) {
    const Case cases[] = {
        {"", ""},
        {"plain ASCII", "plain ASCII"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8"},          // Cyrillic
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},  // U+20AC U+1F600
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                          // U+10FFFF
        // Stray continuation bytes and bytes that never lead.
        {"a\x80z", "a" FFFD "z"},
        {"\x80\x80", FFFD FFFD},
        {"\xC0\xC1\xF5\xFF", FFFD FFFD FFFD FFFD},
        // Overlongs: the lead is invalid or the first trail is out of range.
        {"\xC0\xAF", FFFD FFFD},
        {"\xE0\x80\xAF", FFFD FFFD FFFD},
        {"\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD},
        // Surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", FFFD FFFD FFFD},
        {"\xED\xBF\xBF", FFFD FFFD FFFD},
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
        // Truncated sequences: one U+FFFD for the valid prefix, then go on.
        {"\xE2\x82", FFFD},
        {"\xE2\x82z", FFFD "z"},
        {"\xF0\x9F\x98", FFFD},
        {"\xF0\x9F\x98\xE2\x82\xAC", FFFD "\xE2\x82\xAC"},
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", FFFD FFFD FFFD FFFD "A"},
        // The Unicode standard's example from table 3-8.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d"},
        // An embedded NUL is a valid character.
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.input), c.lossy) << "input of " << c.input.size() << " bytes";
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.lossy) << "input of " << c.input.size() << " bytes";
    }
}

#undef FFFD

}  // namespace
}  // namespace tamo
