// Recovery: the policy on its own (what each report leads to, the back-off,
// the burst that stops it), the own page's document, and the platform
// skeleton carrying it out on the fake: a window whose service cannot be
// reached, comes back by the timer or the network, and whose engine dies.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/fake/fake_platform.hpp"
#include "framework/recovery_page.hpp"
#include "framework/recovery_policy.hpp"

namespace tamo::fw {
namespace {

using namespace std::chrono_literals;
using Kind = RecoveryAction::Kind;
using fake::FakePlatform;

const std::string kPage = "https://chat.tamoapp.ru/?chat=42";

RecoveryAction show(OwnPageKind page, std::string reason, std::string url = kPage) {
    return {.kind = Kind::ShowOwnPage, .url = std::move(url), .page = page, .reason = std::move(reason)};
}
RecoveryAction retry_in(std::chrono::milliseconds delay, std::uint64_t ticket) {
    return {.kind = Kind::ScheduleRetry, .delay = delay, .ticket = ticket};
}
RecoveryAction load(std::string url = kPage) {
    return {.kind = Kind::Load, .url = std::move(url)};
}
RecoveryAction recreate() {
    return {.kind = Kind::RecreateEngine};
}
LoadFailure refused(std::string url = kPage) {
    return {.url = std::move(url), .kind = LoadFailureKind::Unreachable, .detail = "Connection refused"};
}

// The ticket of the ScheduleRetry among `actions`.
std::uint64_t ticket_of(const RecoveryPolicy::Actions& actions) {
    for (const auto& a : actions) {
        if (a.kind == Kind::ScheduleRetry) return a.ticket;
    }
    ADD_FAILURE() << "no retry scheduled";
    return 0;
}

TEST(RecoveryPolicy, PausesDoubleFromTwoSecondsUpToAMinute) {
    const std::vector<std::chrono::milliseconds> expected{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    RecoveryPolicy policy;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto actions = policy.load_failed(refused());
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[1].delay, expected[i]) << "failure " << i + 1;
        ASSERT_EQ(policy.retry_due(actions[1].ticket), RecoveryPolicy::Actions{load()});
    }
    EXPECT_EQ(RecoveryPolicy::delay_for(1000), 60s);
}

TEST(RecoveryPolicy, EachKindOfLoadFailureShowsItsPageWithTheReasonAndWhereTryAgainGoes) {
    const struct {
        LoadFailureKind kind;
        OwnPageKind page;
    } cases[] = {
        {LoadFailureKind::Unreachable, OwnPageKind::Unreachable},
        {LoadFailureKind::Tls, OwnPageKind::Tls},
        {LoadFailureKind::ServerError, OwnPageKind::ServerError},
    };
    for (const auto& c : cases) {
        RecoveryPolicy policy;
        auto actions = policy.load_failed({.url = kPage, .kind = c.kind, .detail = "why"});
        EXPECT_EQ(actions, (RecoveryPolicy::Actions{show(c.page, "why"), retry_in(2s, ticket_of(actions))}));
        EXPECT_TRUE(policy.own_page_shown());
    }
}

TEST(RecoveryPolicy, TheNetworkComingBackRetriesAtOnceAndOnlyWhileWaiting) {
    RecoveryPolicy policy;
    EXPECT_TRUE(policy.network_up().empty()) << "the page is there";

    auto failed = policy.load_failed(refused());
    EXPECT_EQ(policy.network_up(), RecoveryPolicy::Actions{load()});
    EXPECT_TRUE(policy.network_up().empty()) << "a retry is on its way already";
    EXPECT_TRUE(policy.retry_due(ticket_of(failed)).empty()) << "the pause it replaced has nothing left to do";

    // The retry fails too: the next pause is longer, and the network may
    // cut it short again.
    auto again = policy.load_failed(refused());
    EXPECT_EQ(again[1].delay, 4s);
    EXPECT_EQ(policy.network_up(), RecoveryPolicy::Actions{load()});
}

TEST(RecoveryPolicy, ThePageCommittingEndsTheRetriesAndStartsTheBackOffAfresh) {
    RecoveryPolicy policy;
    auto first = policy.load_failed(refused());
    (void)policy.load_failed(refused());
    auto second = policy.load_failed(refused());
    EXPECT_EQ(second[1].delay, 8s);

    EXPECT_TRUE(policy.page_committed(kPage).empty());
    EXPECT_FALSE(policy.own_page_shown());
    EXPECT_TRUE(policy.retry_due(ticket_of(second)).empty());
    EXPECT_TRUE(policy.retry_due(ticket_of(first)).empty());
    EXPECT_TRUE(policy.network_up().empty());
    EXPECT_EQ(policy.load_failed(refused())[1].delay, 2s);
}

TEST(RecoveryPolicy, TheAddressTriedAgainIsTheOneThatFailed) {
    RecoveryPolicy policy;
    (void)policy.page_committed("https://chat.tamoapp.ru/");
    // A deep link's page, say, could not be loaded.
    auto failed = policy.load_failed(refused("https://chat.tamoapp.ru/c/abc"));
    EXPECT_EQ(failed[0].url, "https://chat.tamoapp.ru/c/abc");
    EXPECT_EQ(policy.retry_due(ticket_of(failed)), RecoveryPolicy::Actions{load("https://chat.tamoapp.ru/c/abc")});
}

TEST(RecoveryPolicy, ADeadWebProcessLoadsThePageAgainAndADeadBrowserMakesTheEngineFirst) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    (void)policy.page_committed("https://chat.tamoapp.ru/");
    // The page moved on by the history API; that is what it showed.
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, kPage, t0), RecoveryPolicy::Actions{load()});
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererUnresponsive, kPage, t0 + 30s),
              RecoveryPolicy::Actions{load()});
    EXPECT_EQ(policy.process_failed(ProcessFailure::BrowserGone, kPage, t0 + 61s),
              (RecoveryPolicy::Actions{recreate(), load()}));
    EXPECT_FALSE(policy.own_page_shown());
}

TEST(RecoveryPolicy, ABurstOfProcessFailuresStopsWithTheOwnPageUntilTheUserTriesAgain) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    for (auto last : {ProcessFailure::RendererGone, ProcessFailure::BrowserGone}) {
        RecoveryPolicy policy;
        (void)policy.page_committed(kPage);
        (void)policy.process_failed(ProcessFailure::RendererGone, kPage, t0);
        (void)policy.process_failed(ProcessFailure::RendererGone, kPage, t0 + 20s);
        auto stopped = policy.process_failed(last, kPage, t0 + 40s);
        RecoveryPolicy::Actions expected;
        if (last == ProcessFailure::BrowserGone) expected.push_back(recreate());
        expected.push_back(show(OwnPageKind::Stopped, last == ProcessFailure::BrowserGone
                                                          ? "the browser process ended"
                                                          : "the page's process ended"));
        EXPECT_EQ(stopped, expected);
        EXPECT_TRUE(policy.own_page_shown());
        EXPECT_TRUE(policy.network_up().empty()) << "only the user retries";

        // The user's "try again" is a load of the page; it commits.
        EXPECT_TRUE(policy.page_committed(kPage).empty());
        EXPECT_FALSE(policy.own_page_shown());
    }

    // Failures further apart than the window never add up to a burst.
    RecoveryPolicy policy;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, kPage, t0 + i * 31s),
                  RecoveryPolicy::Actions{load()});
    }
}

TEST(RecoveryPolicy, AProcessFailureUnderTheOwnPageShowsItAgainAndKeepsItsRetry) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    auto failed = policy.load_failed(refused());
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, "", t0),
              RecoveryPolicy::Actions{show(OwnPageKind::Unreachable, "Connection refused")});
    EXPECT_EQ(policy.retry_due(ticket_of(failed)), RecoveryPolicy::Actions{load()});
    // While that retry is on its way.
    EXPECT_EQ(policy.process_failed(ProcessFailure::BrowserGone, "", t0 + 1s),
              (RecoveryPolicy::Actions{recreate(), load()}));
}

RecoveryTexts texts() {
    return {.lang = "ru",
            .title = "Tamo",
            .unreachable = {"Нет связи", "Повторим сами."},
            .tls = {"Небезопасно", "Сертификат не принят."},
            .server_error = {"Сервер недоступен", "Повторим сами."},
            .stopped = {"Страница перестала работать", "Нажмите «Повторить»."},
            .retry = "Повторить"};
}

TEST(RecoveryPage, IsTheShellsOwnEscapedAndScriptless) {
    const std::string html = render_own_page(texts(), OwnPageKind::Tls, "<b>bad</b> & \"cert\"",
                                             "https://chat.tamoapp.ru/?a=1&b=\"2\"");
    EXPECT_NE(html.find("<html lang=\"ru\">"), std::string::npos);
    EXPECT_NE(html.find("Небезопасно"), std::string::npos);
    EXPECT_NE(html.find("Сертификат не принят."), std::string::npos);
    EXPECT_NE(html.find(">Повторить</a>"), std::string::npos);
    EXPECT_NE(html.find("href=\"https://chat.tamoapp.ru/?a=1&amp;b=&quot;2&quot;\""), std::string::npos);
    EXPECT_NE(html.find("<small>&lt;b&gt;bad&lt;/b&gt; &amp; &quot;cert&quot;</small>"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    // Nothing to try again without an address.
    EXPECT_EQ(render_own_page(texts(), OwnPageKind::Unreachable, "", "").find("Повторить"), std::string::npos);
}

// The skeleton with the fake: a window configured with recovery texts.
class Recovery : public ::testing::Test {
protected:
    Recovery() {
        config.label = "main";
        config.url = *Url::parse("https://chat.tamoapp.ru/");
        config.recovery = texts();
    }

    void start(bool reachable) {
        if (!reachable) platform.set_loads_fail("main", refused());
        ASSERT_TRUE(platform.create_window(config, {}));
        platform.run_pending();
    }
    std::vector<std::string> log_since_clear() {
        auto log = platform.request_log();
        platform.clear_requests();
        return log;
    }

    WindowConfig config;
    FakePlatform platform;
};

TEST_F(Recovery, AServiceDownAtStartShowsTheOwnPageAndComesBackByTheTimer) {
    start(false);
    EXPECT_EQ(log_since_clear(), (std::vector<std::string>{"create_window main https://chat.tamoapp.ru/",
                                                           "watch_network system", "own_page main", "timer 2000"}));
    const auto* window = platform.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->own_page.find("Нет связи"), std::string::npos);
    EXPECT_NE(window->own_page.find("Connection refused"), std::string::npos);
    EXPECT_NE(window->own_page.find("href=\"https://chat.tamoapp.ru/\""), std::string::npos);

    // Still down: the page again, and a longer pause.
    EXPECT_EQ(platform.fire_timers(), 1u);
    EXPECT_EQ(log_since_clear(), (std::vector<std::string>{"navigate main https://chat.tamoapp.ru/",
                                                           "own_page main", "timer 4000"}));
    platform.set_loads_fail("main", std::nullopt);
    EXPECT_EQ(platform.fire_timers(), 1u);
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main https://chat.tamoapp.ru/"});
    EXPECT_EQ(window->url, "https://chat.tamoapp.ru/");
    EXPECT_TRUE(window->own_page.empty());
    EXPECT_TRUE(platform.pending_timers().empty());
}

TEST_F(Recovery, TheNetworkComingBackRetriesAtOnceAndAStaleTimerDoesNothing) {
    start(false);
    platform.clear_requests();
    platform.set_loads_fail("main", std::nullopt);
    platform.network_up();
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main https://chat.tamoapp.ru/"});
    EXPECT_EQ(platform.fire_timers(), 1u);
    platform.network_up();
    EXPECT_TRUE(log_since_clear().empty());
}

TEST_F(Recovery, EngineFailuresLoadThePageAgainUntilABurstStopsIt) {
    start(true);
    platform.load_page("main", kPage);
    platform.clear_requests();

    platform.process_failed("main", ProcessFailure::RendererGone);
    platform.run_pending();
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main " + kPage});
    platform.process_failed("main", ProcessFailure::BrowserGone);
    platform.run_pending();
    EXPECT_EQ(log_since_clear(), (std::vector<std::string>{"recreate main", "navigate main " + kPage}));
    platform.process_failed("main", ProcessFailure::RendererUnresponsive);
    platform.run_pending();
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"own_page main"});
    EXPECT_NE(platform.window("main")->own_page.find("Страница перестала работать"), std::string::npos);
    EXPECT_TRUE(platform.pending_timers().empty());
    platform.network_up();
    EXPECT_TRUE(log_since_clear().empty());
}

TEST_F(Recovery, WithoutTextsTheEngineKeepsItsOwnBehaviour) {
    config.recovery.reset();
    start(true);
    platform.clear_requests();
    EXPECT_FALSE(platform.load_failed("main", refused()));
    platform.process_failed("main", ProcessFailure::RendererGone);
    platform.run_pending();
    EXPECT_TRUE(log_since_clear().empty());
}

TEST_F(Recovery, AWindowClosedWhileARetryWaitsIsLeftAlone) {
    start(false);
    ASSERT_TRUE(platform.destroy_window("main"));
    platform.run_pending();
    platform.clear_requests();
    EXPECT_EQ(platform.fire_timers(), 1u);
    platform.network_up();
    EXPECT_TRUE(log_since_clear().empty());
}

}  // namespace
}  // namespace tamo::fw
