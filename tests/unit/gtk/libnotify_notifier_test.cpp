// Notifications through libnotify, against a stand-in notification server
// on a private session bus: what reaches the server, and silence when
// there is no server or no bus.
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_libnotify_notifier.hpp"
#include "platform/gtk/gtk_notification_fields.hpp"
#include "private_bus.hpp"

namespace tamo::platform::gtk {
namespace {

using testing::FakeNotificationServer;
using testing::NotifyCall;
using testing::PrivateBus;

class NotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus = new PrivateBus();
        // Before libnotify first reaches for the session bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(bus->address().empty()); }

    static inline PrivateBus* bus = nullptr;
    LibnotifyNotifier notifier{"Tamo", "ru.tamoapp.tamo"};
};

TEST_F(NotifierTest, TitleBodyIdentityAndSound) {
    FakeNotificationServer server(bus->address(), {"body", "sound"});
    ASSERT_TRUE(server.serving());
    struct Case {
        std::optional<std::string> sound;
        std::map<std::string, std::string> sound_hints;
    } cases[] = {
        {std::nullopt, {{"suppress-sound", "true"}}},
        {"Default", {}},
        {"IM", {{"sound-name", "'message-new-instant'"}}},
        {"Mail", {{"sound-name", "'message-new-email'"}}},
        {"Alarm10", {{"sound-name", "'alarm-clock-elapsed'"}}},
        {"Call2", {{"sound-name", "'phone-incoming-call'"}}},
        {"mail", {{"suppress-sound", "true"}}},
    };
    for (const auto& c : cases) notifier.show({"Hello <b>&", "line one\nline two", c.sound});

    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const auto& call = calls[i];
        SCOPED_TRACE(cases[i].sound.value_or("(no sound)"));
        EXPECT_EQ(call.app_name, "Tamo");
        EXPECT_EQ(call.app_icon, "");
        EXPECT_EQ(call.summary, "Hello <b>&");
        EXPECT_EQ(call.body, "line one\nline two");
        auto expected = cases[i].sound_hints;
        expected["desktop-entry"] = "'ru.tamoapp.tamo'";
        auto hints = call.hints;
        hints.erase("urgency");  // libnotify's own
        hints.erase("sender-pid");
        EXPECT_EQ(hints, expected);
    }
}

TEST_F(NotifierTest, BodyMarkupIsEscapedOnlyForServersThatReadIt) {
    {
        FakeNotificationServer server(bus->address(), {"body", "body-markup"});
        ASSERT_TRUE(server.serving());
        LibnotifyNotifier n{"Tamo", "ru.tamoapp.tamo"};
        n.show({"<t>", "a <b>bold</b> & more", std::nullopt});
        ASSERT_EQ(server.calls().size(), 1u);
        EXPECT_EQ(server.calls()[0].body, "a &lt;b&gt;bold&lt;/b&gt; &amp; more");
        EXPECT_EQ(server.calls()[0].summary, "<t>");
    }
    FakeNotificationServer server(bus->address(), {"body"});
    ASSERT_TRUE(server.serving());
    LibnotifyNotifier n{"Tamo", "ru.tamoapp.tamo"};
    n.show({"<t>", "a <b>bold</b> & more", std::nullopt});
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].body, "a <b>bold</b> & more");
}

TEST_F(NotifierTest, InvalidUtf8IsReplacedNotDropped) {
    FakeNotificationServer server(bus->address(), {"body"});
    ASSERT_TRUE(server.serving());
    notifier.show({"bad \xff title", "bad \xc3 body", std::nullopt});
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].summary, "bad \xef\xbf\xbd title");
    EXPECT_EQ(server.calls()[0].body, "bad \xef\xbf\xbd body");
}

TEST_F(NotifierTest, ShowsFromManyThreadsAtOnce) {
    FakeNotificationServer server(bus->address(), {"body"});
    ASSERT_TRUE(server.serving());
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            LibnotifyNotifier own{"Tamo", "ru.tamoapp.tamo"};
            for (int i = 0; i < 5; ++i) {
                (t % 2 == 0 ? notifier : own).show({"t" + std::to_string(t), std::to_string(i), "IM"});
            }
        });
    }
    for (auto& w : workers) w.join();
    const auto calls = server.calls();
    EXPECT_EQ(calls.size(), 30u);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [&](const NotifyCall& c) { return c.summary == "t" + std::to_string(t); }),
                  5);
    }
}

TEST_F(NotifierTest, NoServerIsSilentAndALaterServerIsUsed) {
    notifier.show({"nobody listens", "", std::nullopt});  // returns quietly
    FakeNotificationServer server(bus->address(), {"body"});
    ASSERT_TRUE(server.serving());
    notifier.show({"now someone does", "", std::nullopt});
    ASSERT_EQ(server.calls().size(), 1u);
    EXPECT_EQ(server.calls()[0].summary, "now someone does");
}

TEST(NotifierWithoutBus, ReturnsQuietly) {
    // In a fresh process: the session bus connection is shared process-wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto without_bus = [] {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tamo-test-bus", 1);
        LibnotifyNotifier n{"Tamo", "ru.tamoapp.tamo"};
        n.show(notify::ToastContent{"title", "body", "Mail"});
        n.show(notify::ToastContent{"title", "body", std::nullopt});
        std::exit(0);
    };
    EXPECT_EXIT(without_bus(), ::testing::ExitedWithCode(0), "");
}

TEST(NotificationFields, SoundNames) {
    using Kind = SoundHint::Kind;
    struct Case {
        std::optional<std::string> sound;
        SoundHint expected;
    } cases[] = {
        {std::nullopt, {Kind::Silent, ""}},
        {"Default", {Kind::ServerDefault, ""}},
        {"IM", {Kind::Named, "message-new-instant"}},
        {"SMS", {Kind::Named, "message-new-instant"}},
        {"Mail", {Kind::Named, "message-new-email"}},
        {"Reminder", {Kind::Named, "alarm-clock-elapsed"}},
        {"Alarm", {Kind::Named, "alarm-clock-elapsed"}},
        {"Alarm2", {Kind::Named, "alarm-clock-elapsed"}},
        {"Alarm9", {Kind::Named, "alarm-clock-elapsed"}},
        {"Alarm10", {Kind::Named, "alarm-clock-elapsed"}},
        {"Call", {Kind::Named, "phone-incoming-call"}},
        {"Call10", {Kind::Named, "phone-incoming-call"}},
        {"Alarm1", {Kind::Silent, ""}},
        {"Alarm11", {Kind::Silent, ""}},
        {"Alarm02", {Kind::Silent, ""}},
        {"Call0", {Kind::Silent, ""}},
        {"mail", {Kind::Silent, ""}},
        {"default", {Kind::Silent, ""}},
        {"", {Kind::Silent, ""}},
        {"Mail ", {Kind::Silent, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(sound_hint(c.sound), c.expected) << c.sound.value_or("(none)");
}

TEST(NotificationFields, BodyEscapesForMarkupServersOnly) {
    EXPECT_EQ(notification_body("a<b>&c\"'", true), "a&lt;b&gt;&amp;c\"'");
    EXPECT_EQ(notification_body("a<b>&c\"'", false), "a<b>&c\"'");
    EXPECT_EQ(notification_body("&amp;", true), "&amp;amp;");
}

}  // namespace
}  // namespace tamo::platform::gtk
