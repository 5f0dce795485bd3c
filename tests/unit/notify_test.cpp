// Notification options, the toast document and the identity.
#include <string>

#include <gtest/gtest.h>

#include "notify/identity.hpp"
#include "notify/options.hpp"
#include "notify/toast.hpp"

namespace tamo::notify {
namespace {

using json = nlohmann::json;

// Runs the whole path from command arguments to XML: parsing, content, document, text. A parse
// error is returned as text too, so a failed comparison prints the reason instead of reading an
// empty result.
std::string toast_for(const json& options, unsigned os_major = 10) {
    auto parsed = parse_options(json{{"options", options}});
    if (!parsed) return "error: " + parsed.error().message;
    return to_xml(build_toast(toast_content(*parsed, "Tamo"), os_major));
}

// What the expected documents have in common: the opening for the generic template, and the audio
// element that appears when no sound was asked for.
const std::string kHead = R"(<toast duration="short"><visual><binding template="ToastGeneric">)";
const std::string kSilent = R"(<audio silent="true"/>)";

TEST(ToastDocument, TitleBodyAndFallbacks) {
    // The title goes into text 1 and the body into text 3. Text 2 stays empty but is still
    // written, as are the other slots when they have nothing to show.
    EXPECT_EQ(toast_for({{"title", "Hello"}}),
              kHead + R"(<text id="1">Hello</text><text id="2"/><text id="3"/></binding></visual>)" +
                  kSilent + "</toast>");
    // No title at all: the product name; an empty title stays empty.
    EXPECT_EQ(toast_for(json::object()),
              kHead + R"(<text id="1">Tamo</text><text id="2"/><text id="3"/></binding></visual>)" + kSilent +
                  "</toast>");
    EXPECT_EQ(toast_for({{"title", ""}, {"body", "b"}}),
              kHead + R"(<text id="1"/><text id="2"/><text id="3">b</text></binding></visual>)" + kSilent +
                  "</toast>");
    EXPECT_EQ(toast_for({{"title", nullptr}}), toast_for(json::object()));  // null is absent
}

TEST(ToastDocument, MarkupIsShownLiterally) {
    const auto xml = toast_for({{"title", "<b>Tom & \"Jerry\"</b>"}, {"body", "a<script>"}});
    // The angle brackets and the ampersand are escaped. The double quotes stay as they are, which
    // is valid in element text, though it would not be in a quoted attribute.
    EXPECT_NE(xml.find(R"(<text id="1">&lt;b&gt;Tom &amp; "Jerry"&lt;/b&gt;</text>)"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(<text id="3">a&lt;script&gt;</text>)"), std::string::npos) << xml;
}

// The template depends on the major version of the system: 6 gets ToastText04, and 10, the default
// of toast_for, gets ToastGeneric.
TEST(ToastDocument, LegacyTemplateOnOldSystems) {
    EXPECT_NE(toast_for({{"title", "x"}}, 6).find(R"(template="ToastText04")"), std::string::npos);
    EXPECT_NE(toast_for({{"title", "x"}}, 10).find(R"(template="ToastGeneric")"), std::string::npos);
}

// "Default" writes no audio element, while an unknown, empty or null sound writes a silent one.
// Names are case-sensitive, so "mail" is unknown. Alarm and Call may carry a number, but 1, 11 and
// a leading zero are refused: the first of the series has no number, and Alarm10 is still
// accepted.
TEST(ToastDocument, SoundTable) {
    struct Case {
        json sound;
        std::string audio;  // empty: no audio element
    } cases[] = {
        {"Default", ""},
        {"IM", R"(<audio src="ms-winsoundevent:Notification.IM"/>)"},
        {"Mail", R"(<audio src="ms-winsoundevent:Notification.Mail"/>)"},
        {"Reminder", R"(<audio src="ms-winsoundevent:Notification.Reminder"/>)"},
        {"SMS", R"(<audio src="ms-winsoundevent:Notification.SMS"/>)"},
        {"Alarm", R"(<audio src="ms-winsoundevent:Notification.Looping.Alarm"/>)"},
        {"Alarm2", R"(<audio src="ms-winsoundevent:Notification.Looping.Alarm2"/>)"},
        {"Alarm10", R"(<audio src="ms-winsoundevent:Notification.Looping.Alarm10"/>)"},
        {"Call", R"(<audio src="ms-winsoundevent:Notification.Looping.Call"/>)"},
        {"Call9", R"(<audio src="ms-winsoundevent:Notification.Looping.Call9"/>)"},
        {"Alarm1", kSilent},
        {"Alarm11", kSilent},
        {"Call01", kSilent},
        {"mail", kSilent},
        {"default", kSilent},
        {"", kSilent},
        {nullptr, kSilent},
    };
    for (const auto& c : cases) {
        const auto xml = toast_for({{"title", "t"}, {"sound", c.sound}});
        // The 9 is the length of the closing visual tag, so what remains is the audio element, if
        // there is one, and the end of the toast.
        EXPECT_EQ(xml.substr(xml.find("</visual>") + 9), c.audio + "</toast>") << c.sound;
    }
}

// Each row breaks a single field. The ids cover three ways to be wrong: a string, a fraction, and
// 4294967296, which is 2^32 and too large for 32 bits. In inboxLines one element that is not a
// string is enough to refuse the list.
TEST(NotificationOptions, WrongTypesFailNamingTheField) {
    struct Case {
        json options;
        std::string field;
    } cases[] = {
        {{{"title", 5}}, "title"},
        {{{"body", true}}, "body"},
        {{{"sound", json::array()}}, "sound"},
        {{{"id", "7"}}, "id"},
        {{{"id", 4294967296LL}}, "id"},
        {{{"id", 1.5}}, "id"},
        {{{"silent", "yes"}}, "silent"},
        {{{"groupSummary", 1}}, "groupSummary"},
        {{{"inboxLines", json::array({"a", 2})}}, "inboxLines"},
        {{{"attachments", json::object()}}, "attachments"},
        {{{"extra", "x"}}, "extra"},
        {{{"schedule", 3}}, "schedule"},
        {{{"icon", 3}}, "icon"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_options(json{{"options", c.options}});
        ASSERT_FALSE(parsed.has_value()) << c.options;
        EXPECT_TRUE(parsed.error().message.starts_with("invalid args `options` for command `notify`: "))
            << parsed.error().message;
        // The backticks are part of the search. A bare "id" would be found in the word "invalid"
        // that starts every message, and the check would prove nothing.
        EXPECT_NE(parsed.error().message.find("`" + c.field + "`"), std::string::npos)
            << parsed.error().message;
    }
    // The options key itself is required and must hold an object. An empty object is fine, as the
    // title fallback test relies on.
    EXPECT_FALSE(parse_options(json::object()).has_value());
    EXPECT_FALSE(parse_options(json{{"options", "x"}}).has_value());
}

TEST(NotificationOptions, ReadsEveryKnownFieldAndIgnoresOthers) {
    // In these braces a list whose elements are all pairs starting with a string becomes a JSON
    // object, and other lists become arrays. So inboxLines is an array of two strings, and the
    // extra pair of braces in attachments makes an array with one object.
    const json options = {
        {"id", -3},
        {"channelId", "c"},
        {"title", "t"},
        {"body", "b"},
        {"schedule", {{"at", {{"date", "x"}}}}},
        {"largeBody", "lb"},
        {"summary", "s"},
        {"actionTypeId", "a"},
        {"group", "g"},
        {"groupSummary", true},
        {"sound", "IM"},
        {"inboxLines", {"l1", "l2"}},
        {"icon", "i"},
        {"largeIcon", "li"},
        {"iconColor", "#fff"},
        {"attachments", {{{"id", "x"}}}},
        {"extra", {{"k", 1}}},
        {"ongoing", true},
        {"autoCancel", false},
        {"silent", true},
        {"unknown", 42},
    };
    auto parsed = parse_options(json{{"options", options}});
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    // Ids are signed, so a negative one must come through unchanged.
    EXPECT_EQ(parsed->id, -3);
    EXPECT_EQ(parsed->inbox_lines, (std::vector<std::string>{"l1", "l2"}));
    EXPECT_EQ(parsed->attachments.size(), 1u);
    EXPECT_TRUE(parsed->group_summary);
    EXPECT_TRUE(parsed->silent);
}

TEST(NotificationIdentity, DevelopmentFoldersUseTheStandIn) {
    EXPECT_EQ(choose_identity("C:\\Program Files\\Tamo", "ru.tamoapp.tamo").app_id, "ru.tamoapp.tamo");
    // The match is on the last three folders, build, win32-debug or win32-release, and bin. What
    // stands before them does not matter, as the two different roots show.
    EXPECT_EQ(choose_identity("Z:\\work\\main\\build\\win32-debug\\bin", "ru.tamoapp.tamo").app_id,
              kDevelopmentIdentity);
    EXPECT_TRUE(choose_identity("D:\\src\\tamo\\build\\win32-release\\bin", "id").development);
    // The end of the path must match exactly, with backslashes.
    EXPECT_FALSE(choose_identity("Z:/work/main/build/win32-debug/bin", "id").development);
    // One folder further down is no longer a match, because the path has to end there.
    EXPECT_FALSE(choose_identity("Z:\\work\\main\\build\\win32-debug\\bin\\sub", "id").development);
}

}  // namespace
}  // namespace tamo::notify
