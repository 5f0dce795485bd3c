// Deep-link delivery: the current address list and its event, the listener's
// payload rule, and the single-instance hand-over between two starts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deeplink/deep_link_state.hpp"
#include "deeplink/handover_receiver.hpp"
#include "deeplink/single_instance.hpp"
#include "memory_instance_channel.hpp"

namespace tamo::deeplink {
namespace {

using namespace std::string_literals;

struct Emitted {
    std::string event;
    std::string payload;
};

class DeepLinkStateTest : public ::testing::Test {
protected:
    std::vector<Emitted> emitted;
    DeepLinkState state{{"tamo"}, [this](std::string_view e, const std::string& p) {
                            emitted.push_back({std::string(e), p});
                        }};
};

TEST_F(DeepLinkStateTest, EachAcceptedAddressReplacesTheListAndIsBroadcastOnce) {
    EXPECT_FALSE(state.current().has_value());
    const std::vector<std::string> first{"prog", "tamo://chat/abc"};
    const std::vector<std::string> second{"prog", "TAMO://join/Xy_1"};
    EXPECT_TRUE(state.handle_command_line(first));
    EXPECT_TRUE(state.handle_command_line(second));

    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0].event, "deep-link://new-url");
    EXPECT_EQ(emitted[0].payload, R"(["tamo://chat/abc"])");
    EXPECT_EQ(emitted[1].payload, R"(["tamo://join/Xy_1"])");
    ASSERT_TRUE(state.current().has_value());
    ASSERT_EQ(state.current()->size(), 1u);
    EXPECT_EQ(state.current()->front().href(), "tamo://join/Xy_1");
}

TEST_F(DeepLinkStateTest, RefusedCommandLinesChangeNothing) {
    const std::vector<std::string> ok{"prog", "tamo://chat/abc"};
    ASSERT_TRUE(state.handle_command_line(ok));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"prog"}, {"prog", "https://chat.tamoapp.ru/"}, {"prog", "a", "b"}, {"prog", "::"}}) {
        EXPECT_FALSE(state.handle_command_line(args));
    }
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_EQ(state.current()->front().href(), "tamo://chat/abc");
}

TEST(NewUrlPayload, AcceptsOnlyAnArrayOfAddressStrings) {
    struct Case {
        std::string payload;
        int expected;  // number of addresses, -1: event dropped
    } cases[] = {
        {R"(["tamo://chat/a"])", 1},
        {" \n\t[\"tamo://chat/a\", \"https://x.example/\"]\r\n ", 2},
        {"[]", 0},
        {R"(["tamo://chat/a"]x)", -1},
        {R"(["tamo://chat/a"],)", -1},
        {R"([1])", -1},
        {R"(["tamo://chat/a", 5])", -1},
        {R"(["tamo://chat/a", "not an address"])", -1},
        {R"(["/relative"])", -1},
        {R"("tamo://chat/a")", -1},
        {R"({"url": "tamo://chat/a"})", -1},
        {"", -1},
        {"[\"tamo://chat/a\"] // comment", -1},
    };
    for (const auto& c : cases) {
        auto urls = decode_new_url_payload(c.payload);
        EXPECT_EQ(urls ? static_cast<int>(urls->size()) : -1, c.expected) << c.payload;
    }
}

using Session = testing::InstanceSession;
using MemoryChannel = testing::MemoryInstanceChannel;

struct Running {
    explicit Running(Session& s)
        : instance(std::make_unique<MemoryChannel>(s), [this](const Handover& h) {
              log.push_back("handover cwd=" + h.working_directory + " args=" + std::to_string(h.args.size()) +
                            (h.activation_token.empty() ? "" : " token=" + h.activation_token));
          }) {
        instance.set_apply_args([this](std::span<const std::string> a) {
            if (links.handle_command_line(a)) log.push_back("rule accepted");
        });
    }
    std::vector<std::string> log;
    DeepLinkState links{{"tamo"},
                        [this](std::string_view, const std::string& p) { log.push_back("event " + p); }};
    SingleInstance instance;
};

TEST(SingleInstance, LaterStartHandsOverAndEnds) {
    Session session;
    Running first(session);
    ASSERT_EQ(first.instance.start("/home/me", std::vector<std::string>{"/usr/bin/tamo"}), false);

    SingleInstance second(std::make_unique<MemoryChannel>(session), nullptr);
    const std::vector<std::string> args{"/usr/bin/tamo", "tamo://join/Xy_1"};
    EXPECT_EQ(second.start("/tmp", args), true);

    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].first, 1542u);
    EXPECT_EQ(session.sent[0].second, "/tmp|/usr/bin/tamo|tamo://join/Xy_1\0"s);
    // The rule (and its event) runs before the hand-over callback.
    EXPECT_EQ(first.log, (std::vector<std::string>{R"(event ["tamo://join/Xy_1"])", "rule accepted",
                                                   "handover cwd=/tmp args=2"}));
}

TEST(SingleInstance, TheLaterStartsActivationTokenReachesTheRunningInstance) {
    Session session;
    Running first(session);
    ASSERT_EQ(first.instance.start("/", std::vector<std::string>{"tamo"}), false);

    const std::vector<std::string> args{"tamo", "tamo://chat/abc"};
    SingleInstance later(std::make_unique<MemoryChannel>(session), nullptr);
    EXPECT_EQ(later.start("/w", args, "sway-1_TIME7"), true);
    // A start without a token hands over none, whatever came before.
    SingleInstance plain(std::make_unique<MemoryChannel>(session), nullptr);
    EXPECT_EQ(plain.start("/w", args), true);
    EXPECT_EQ(first.log, (std::vector<std::string>{R"(event ["tamo://chat/abc"])", "rule accepted",
                                                   "handover cwd=/w args=2 token=sway-1_TIME7",
                                                   R"(event ["tamo://chat/abc"])", "rule accepted",
                                                   "handover cwd=/w args=2"}));
}

TEST(SingleInstance, HandOverWithoutAnAddressOnlyCallsBack) {
    Session session;
    Running first(session);
    ASSERT_EQ(first.instance.start("/", std::vector<std::string>{"tamo"}), false);

    for (const auto& args : std::vector<std::vector<std::string>>{{"tamo"},
                                                                  {"tamo", "tamo://profile/abc"},
                                                                  {"tamo", "https://chat.tamoapp.ru/"},
                                                                  {"tamo", "tamo://chat/a?x=1|2"}}) {
        SingleInstance later(std::make_unique<MemoryChannel>(session), nullptr);
        EXPECT_EQ(later.start("/w", args), true);
    }
    // Only tamo://profile/abc passes the rule (mapping drops it later); the
    // address with "|" arrives as two arguments and carries no address.
    EXPECT_EQ(first.log, (std::vector<std::string>{
                             "handover cwd=/w args=1",
                             R"(event ["tamo://profile/abc"])",
                             "rule accepted",
                             "handover cwd=/w args=2",
                             "handover cwd=/w args=2",
                             "handover cwd=/w args=3",
                         }));
}

TEST(SingleInstance, OtherMessagesAreIgnored) {
    Session session;
    Running first(session);
    ASSERT_EQ(first.instance.start("/", std::vector<std::string>{"tamo"}), false);
    first.instance.receive(1543, "x|tamo|tamo://chat/a\0"s);
    EXPECT_TRUE(first.log.empty());
}

TEST(SingleInstance, UnreachableRunningInstanceMeansRunningSeparately) {
    Session session;
    session.claimed = true;
    session.reachable = false;
    SingleInstance later(std::make_unique<MemoryChannel>(session), nullptr);
    EXPECT_EQ(later.start("/", std::vector<std::string>{"tamo", "tamo://chat/a"}), false);
    EXPECT_TRUE(session.sent.empty());
}

TEST(SingleInstance, TheRunningInstanceReleasesOnExitOnly) {
    Session session;
    {
        Running first(session);
        ASSERT_EQ(first.instance.start("/", std::vector<std::string>{"tamo"}), false);
        SingleInstance later(std::make_unique<MemoryChannel>(session), nullptr);
        ASSERT_EQ(later.start("/", std::vector<std::string>{"tamo"}), true);
    }
    EXPECT_EQ(session.releases, 1);
    // The next start becomes the running instance.
    Running next(session);
    EXPECT_EQ(next.instance.start("/", std::vector<std::string>{"tamo"}), false);
}

// A later start hands over only to a receiver of its own user; another
// user's window, or one whose user cannot be told, ends the start with an
// error that says why nothing was handed over.
TEST(LaterStartRole, HandsOverOnlyToTheSameUser) {
    EXPECT_EQ(later_start_role(true), InstanceRole::Later);

    const auto other = later_start_role(false);
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().message.find("another user"), std::string::npos) << other.error().message;

    const auto unknown = later_start_role(fail("Access is denied. (os error 5)"));
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("cannot tell which user"), std::string::npos)
        << unknown.error().message;
    EXPECT_NE(unknown.error().message.find("Access is denied. (os error 5)"), std::string::npos)
        << unknown.error().message;
}

}  // namespace
}  // namespace tamo::deeplink
