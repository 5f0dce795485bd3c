// Recovery: the policy on its own (what each report leads to, the back-off,
// the burst that stops it), the own page's document, and the platform
// skeleton carrying it out on the fake: a window whose service cannot be
// reached, comes back by the timer or the network, and whose engine dies.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/fake/fake_platform.hpp"
#include "framework/outage.hpp"
#include "framework/recovery_page.hpp"
#include "framework/recovery_policy.hpp"

namespace tamo::fw {
namespace {

using namespace std::chrono_literals;
using Kind = RecoveryAction::Kind;
using fake::FakePlatform;

// Differs from the address the fixture's window is configured with, so a test can tell a retry of
// the page last shown from a load of the start address.
const std::string kPage = "https://chat.tamoapp.ru/?chat=42";

// Builds the expected action whole. The tests compare complete actions with ==, so a field not
// named here has to keep its default in the policy's answer as well.
RecoveryAction show(OwnPageKind page, std::string reason, std::string url = kPage) {
    return {.kind = Kind::ShowOwnPage, .url = std::move(url), .page = page, .reason = std::move(reason)};
}
// The ticket takes part in the comparison, so a caller reads it from the policy's own answer with
// ticket_of instead of assuming a number.
RecoveryAction retry_in(std::chrono::milliseconds delay, std::uint64_t ticket) {
    return {.kind = Kind::ScheduleRetry, .delay = delay, .ticket = ticket};
}
RecoveryAction load(std::string url = kPage) {
    return {.kind = Kind::Load, .url = std::move(url)};
}
RecoveryAction recreate() {
    return {.kind = Kind::RecreateEngine};
}
// One network failure shared by most tests. The detail is repeated word for word in their
// expectations, as the reason on the own page.
LoadFailure refused(std::string url = kPage) {
    return {.url = std::move(url), .kind = LoadFailureKind::Unreachable, .detail = "Connection refused"};
}

// The ticket of the ScheduleRetry among `actions`.
std::uint64_t ticket_of(const RecoveryPolicy::Actions& actions) {
    for (const auto& a : actions) {
        if (a.kind == Kind::ScheduleRetry) return a.ticket;
    }
    // A helper that returns a value cannot use the fatal ASSERT macros, which need a void
    // function. This records the failure and lets the test go on with ticket 0.
    ADD_FAILURE() << "no retry scheduled";
    return 0;
}

TEST(RecoveryPolicy, PausesDoubleFromTwoSecondsUpToAMinute) {
    // Each pause is twice the one before: 2, 4, 8, 16, 32 seconds. The sixth would be 64 and is
    // held at 60, as are those after it.
    const std::vector<std::chrono::milliseconds> expected{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    RecoveryPolicy policy;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto actions = policy.load_failed(refused());
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[1].delay, expected[i]) << "failure " << i + 1;
        // The retry must be taken before the next failure is reported. A failure that arrives
        // while a pause is still running shows only the own page, and actions[1] would not exist.
        ASSERT_EQ(policy.retry_due(actions[1].ticket), RecoveryPolicy::Actions{load()});
    }
    // Two seconds doubled a thousand times fits no integer type, so the limit has to hold for a
    // huge count too, without overflow.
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
        // The expected ticket comes from the answer under test, so this checks the order of the
        // two actions, the page, the reason and the first pause, but not the ticket's value.
        EXPECT_EQ(actions, (RecoveryPolicy::Actions{show(c.page, "why"), retry_in(2s, ticket_of(actions))}));
        EXPECT_TRUE(policy.own_page_shown());
    }
}

TEST(RecoveryPolicy, TheNetworkComingBackRetriesAtOnceAndOnlyWhileWaiting) {
    // A made-up time keeps the test independent of the real clock. The added hour keeps it apart
    // from a default-constructed time_point.
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    EXPECT_TRUE(policy.network_up(t0).empty()) << "the page is there";

    auto failed = policy.load_failed(refused());
    // The signal uses up the running pause: the load goes out now, and the ticket handed out with
    // that pause goes stale. The timer behind it may still fire, so retry_due has to answer a
    // stale ticket with nothing.
    EXPECT_EQ(policy.network_up(t0), RecoveryPolicy::Actions{load()});
    EXPECT_TRUE(policy.network_up(t0).empty()) << "a retry is on its way already";
    EXPECT_TRUE(policy.retry_due(ticket_of(failed)).empty())
        << "the pause it replaced has nothing left to do";

    // The retry fails too: the next pause is longer, and the network may
    // cut it short again (a signal of a later change, past the spacing).
    auto again = policy.load_failed(refused());
    // Retrying early because of the network does not reset the count. This is the second failure
    // in a row, so the pause is 4 seconds.
    EXPECT_EQ(again[1].delay, 4s);
    // Signals are spaced ten seconds apart. At 11 seconds after the first one this signal retries
    // at once; within the ten seconds it would only have been scheduled.
    EXPECT_EQ(policy.network_up(t0 + 11s), RecoveryPolicy::Actions{load()});
}

TEST(RecoveryPolicy, ThePageCommittingEndsTheRetriesAndStartsTheBackOffAfresh) {
    RecoveryPolicy policy;
    auto first = policy.load_failed(refused());
    (void)policy.retry_due(ticket_of(first));
    // The first two failures each have their retry taken, so the third counts as the third in a
    // row and gets 2 * 2 * 2 = 8 seconds.
    auto between = policy.load_failed(refused());
    (void)policy.retry_due(ticket_of(between));
    auto second = policy.load_failed(refused());
    EXPECT_EQ(second[1].delay, 8s);

    EXPECT_TRUE(policy.page_committed(kPage).empty());
    EXPECT_FALSE(policy.own_page_shown());
    // Both the ticket still waiting and one used long ago must do nothing after the commit, or a
    // late timer would reload a page the user is already working in.
    EXPECT_TRUE(policy.retry_due(ticket_of(second)).empty());
    EXPECT_TRUE(policy.retry_due(ticket_of(first)).empty());
    EXPECT_TRUE(policy.network_up().empty());
    // The commit cleared the count, so this failure is a first one again and waits 2 seconds, not
    // 16.
    EXPECT_EQ(policy.load_failed(refused())[1].delay, 2s);
}

TEST(RecoveryPolicy, TheAddressTriedAgainIsTheOneThatFailed) {
    RecoveryPolicy policy;
    (void)policy.page_committed("https://chat.tamoapp.ru/");
    // A deep link's page, say, could not be loaded.
    auto failed = policy.load_failed(refused("https://chat.tamoapp.ru/c/abc"));
    // The own page's link and the timed retry both use the address that failed, not the one
    // committed last. Otherwise the user would land on the start page instead of the one asked
    // for.
    EXPECT_EQ(failed[0].url, "https://chat.tamoapp.ru/c/abc");
    EXPECT_EQ(policy.retry_due(ticket_of(failed)),
              RecoveryPolicy::Actions{load("https://chat.tamoapp.ru/c/abc")});
}

TEST(RecoveryPolicy, ADeadWebProcessLoadsThePageAgainAndADeadBrowserMakesTheEngineFirst) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    (void)policy.page_committed("https://chat.tamoapp.ru/");
    // The page moved on by the history API; that is what it showed.
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, kPage, t0),
              RecoveryPolicy::Actions{load()});
    // A hang: only once it has lasted past the grace.
    EXPECT_TRUE(policy.process_failed(ProcessFailure::RendererUnresponsive, kPage, t0 + 30s).empty());
    // The first report of the hang came at 30 seconds and this one at 45, so the grace of 15
    // seconds has just been reached.
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererUnresponsive, kPage, t0 + 45s),
              RecoveryPolicy::Actions{load()});
    // Reloads are counted towards a burst. By now the one at t0 is 61 seconds old and no longer
    // counts, so this is the second recent one and the engine is made again instead of the policy
    // giving up.
    EXPECT_EQ(policy.process_failed(ProcessFailure::BrowserGone, kPage, t0 + 61s),
              (RecoveryPolicy::Actions{recreate(), load()}));
    EXPECT_FALSE(policy.own_page_shown());
}

TEST(RecoveryPolicy, ABurstOfProcessFailuresStopsWithTheOwnPageUntilTheUserTriesAgain) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    // The kind of the last failure decides the reason shown and whether an engine has to be made
    // first. The earlier two are the same in both rounds.
    for (auto last : {ProcessFailure::RendererGone, ProcessFailure::BrowserGone}) {
        RecoveryPolicy policy;
        (void)policy.page_committed(kPage);
        (void)policy.process_failed(ProcessFailure::RendererGone, kPage, t0);
        (void)policy.process_failed(ProcessFailure::RendererGone, kPage, t0 + 20s);
        // The third failure within 40 seconds is the one that stops the reloading.
        auto stopped = policy.process_failed(last, kPage, t0 + 40s);
        RecoveryPolicy::Actions expected;
        // The own page needs an engine to be shown in. After a browser failure the recreate
        // therefore comes before the page, even though nothing is loaded from the service.
        if (last == ProcessFailure::BrowserGone) expected.push_back(recreate());
        expected.push_back(show(OwnPageKind::Stopped, last == ProcessFailure::BrowserGone
                                                          ? "the browser process ended"
                                                          : "the page's process ended"));
        // The expected actions hold no ScheduleRetry: after a burst no timer is left that could
        // start the reloading again.
        EXPECT_EQ(stopped, expected);
        EXPECT_TRUE(policy.own_page_shown());
        EXPECT_TRUE(policy.network_up().empty()) << "only the user retries";

        // The user's "try again" is a load of the page; it commits.
        EXPECT_TRUE(policy.page_committed(kPage).empty());
        EXPECT_FALSE(policy.own_page_shown());
    }

    // Failures further apart than the window never add up to a burst.
    RecoveryPolicy policy;
    // At 31 seconds apart three failures span 62 seconds, so three never fall within a minute.
    // Above, at 20 seconds apart, three of them spanned only 40.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, kPage, t0 + i * 31s),
                  RecoveryPolicy::Actions{load()});
    }
}

TEST(RecoveryPolicy, AProcessFailureUnderTheOwnPageShowsItAgainAndKeepsItsRetry) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    auto failed = policy.load_failed(refused());
    // The own page has no service address, so the report comes with an empty one. The policy
    // answers from what it remembers of the failed load, and schedules no second pause beside the
    // running one.
    EXPECT_EQ(policy.process_failed(ProcessFailure::RendererGone, "", t0),
              RecoveryPolicy::Actions{show(OwnPageKind::Unreachable, "Connection refused")});
    // The first ticket is still good, which shows that the process failure left the pause alone.
    // From here the load is under way, so a failure now repeats that load instead of showing the
    // own page.
    EXPECT_EQ(policy.retry_due(ticket_of(failed)), RecoveryPolicy::Actions{load()});
    // While that retry is on its way.
    EXPECT_EQ(policy.process_failed(ProcessFailure::BrowserGone, "", t0 + 1s),
              (RecoveryPolicy::Actions{recreate(), load()}));
}

// What each report of an engine means, decided once for every backend.
TEST(Outage, OneTableForEveryEngine) {
    using E = LoadError;
    // An empty outage means the report calls for no own page. A download or a frame is ruled out
    // whatever its error or status. Otherwise an HTTP status outweighs an unknown error: 500 is a
    // server error and 404 is an answer like any other, while an unknown error with no status
    // counts as unreachable.
    const struct Case {
        const char* what;
        LoadReport report;
        std::optional<LoadFailureKind> outage;
    } cases[] = {
        {"refused", {.url = kPage, .error = E::Unreachable}, LoadFailureKind::Unreachable},
        {"timed out", {.url = kPage, .error = E::TimedOut}, LoadFailureKind::Unreachable},
        {"unreadable answer", {.url = kPage, .error = E::BadResponse}, LoadFailureKind::Unreachable},
        {"certificate", {.url = kPage, .error = E::Tls}, LoadFailureKind::Tls},
        {"cancelled by the engine's network layer",
         {.url = kPage, .error = E::EngineCancelled},
         LoadFailureKind::Unreachable},
        {"no reason and no answer", {.url = kPage, .error = E::Unknown}, LoadFailureKind::Unreachable},
        {"503 with no error",
         {.url = kPage, .error = E::None, .http_status = 503},
         LoadFailureKind::ServerError},
        {"500 reported as failed",
         {.url = kPage, .error = E::Unknown, .http_status = 500},
         LoadFailureKind::ServerError},
        {"200", {.url = kPage, .error = E::None, .http_status = 200}, std::nullopt},
        {"404 reported as failed", {.url = kPage, .error = E::Unknown, .http_status = 404}, std::nullopt},
        {"a newer load", {.url = kPage, .error = E::Cancelled}, std::nullopt},
        {"the policy's refusal", {.url = kPage, .error = E::PolicyStopped}, std::nullopt},
        {"a login asked for", {.url = kPage, .error = E::AuthRequired}, std::nullopt},
        {"a frame's failure", {.url = kPage, .main_frame = false, .error = E::Unreachable}, std::nullopt},
        {"a download (WebView2: aborted)",
         {.url = kPage, .download = true, .error = E::Unreachable},
         std::nullopt},
        {"a download (WebKitGTK: interrupted)",
         {.url = kPage, .download = true, .error = E::PolicyStopped},
         std::nullopt},
        {"a download of a 5xx answer", {.url = kPage, .download = true, .http_status = 503}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outage = outage_of(c.report);
        // This has to be fatal: past it the two sides agree, so the check of one optional below
        // also covers reading the other.
        ASSERT_EQ(outage.has_value(), c.outage.has_value());
        if (!outage) continue;
        EXPECT_EQ(outage->kind, *c.outage);
        EXPECT_EQ(outage->url, kPage);
        // No case in the table gives a detail, so outage_of has to supply words of its own for
        // each outage.
        EXPECT_FALSE(outage->detail.empty()) << "the own page's small print";
    }
    // The engine's words are the small print where it gave some.
    EXPECT_EQ(outage_of({.url = kPage, .error = E::Tls, .detail = "TLS: expired"})->detail, "TLS: expired");
    // With no words from the engine, the status itself becomes the detail.
    EXPECT_EQ(outage_of({.url = kPage, .http_status = 502})->detail, "HTTP 502");
}

// Visibility limits the pause but not the count. Six failures while visible give 2 and then 4
// seconds each time. The seventh, while hidden, would be 128 seconds and is held at 60, rather
// than starting again at 2.
TEST(RecoveryPolicy, WhileVisibleThePausesStayShortAndTheBackOffAppliesWhileHidden) {
    RecoveryPolicy policy;
    const std::vector<std::chrono::milliseconds> visible{2s, 4s, 4s, 4s, 4s, 4s};
    for (std::size_t i = 0; i < visible.size(); ++i) {
        auto actions = policy.load_failed(refused(), true);
        EXPECT_EQ(actions[1].delay, visible[i]) << "failure " << i + 1;
        (void)policy.retry_due(actions[1].ticket);
    }
    // Hidden now: the back-off goes on from where the count stands.
    EXPECT_EQ(policy.load_failed(refused(), false)[1].delay, 60s);
    for (unsigned n = 1; n < 10; ++n) EXPECT_LE(RecoveryPolicy::delay_for(n, true), 4s);
}

TEST(RecoveryPolicy, TheUsersTryAgainWhileTheServiceIsDownKeepsThePause) {
    RecoveryPolicy policy;
    auto failed = policy.load_failed(refused());
    auto second = policy.retry_due(ticket_of(failed));
    // The second failure in a row starts a pause of 4 seconds, and that pause is left running
    // while the user tries by hand.
    auto waiting = policy.load_failed(refused());
    EXPECT_EQ(waiting[1].delay, 4s);
    // "Try again" pressed twice, the service still down: the own page again,
    // no new pause, and the running one still brings the retry.
    for (int i = 0; i < 2; ++i) {
        // The retry of the running pause has not been taken, so these failures come from loads the
        // user asked for. They must not lengthen the wait, or an impatient user would push the
        // automatic retry further away.
        EXPECT_EQ(policy.load_failed(refused()),
                  RecoveryPolicy::Actions{show(OwnPageKind::Unreachable, "Connection refused")});
    }
    // Four failures were reported, but the two made by hand are not counted. The next counted one
    // is the third and so waits 8 seconds, not 32.
    EXPECT_EQ(policy.failures_in_row(), 2u);
    EXPECT_EQ(policy.retry_due(ticket_of(waiting)), RecoveryPolicy::Actions{load()});
    EXPECT_EQ(policy.load_failed(refused())[1].delay, 8s);
    (void)second;
}

TEST(RecoveryPolicy, BringingTheWindowForwardTriesAtOnce) {
    RecoveryPolicy policy;
    EXPECT_TRUE(policy.window_forward().empty()) << "the page is there";
    auto failed = policy.load_failed(refused());
    // This works like the network signal in that it uses up the pause and makes its ticket stale,
    // but it takes no time and is not held back by a spacing.
    EXPECT_EQ(policy.window_forward(), RecoveryPolicy::Actions{load()});
    EXPECT_TRUE(policy.window_forward().empty()) << "a retry is on its way";
    EXPECT_TRUE(policy.retry_due(ticket_of(failed)).empty());
}

TEST(RecoveryPolicy, ABurstOfNetworkSignalsMakesOneRetryAndOneMoreAfterTheSpacing) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    (void)policy.load_failed(refused());
    EXPECT_EQ(policy.network_up(t0), RecoveryPolicy::Actions{load()});
    // This failure starts the ordinary pause of 4 seconds, so the next signal meets a pause
    // already running and two tickets come to be open at once.
    auto pause = policy.load_failed(refused());
    // Nine more signals within ten seconds: one retry at the spacing's end.
    auto coalesced = policy.network_up(t0 + 1s);
    ASSERT_EQ(coalesced.size(), 1u);
    EXPECT_EQ(coalesced[0].kind, Kind::ScheduleRetry);
    // The last retry by signal was at t0 and the spacing is ten seconds, so a signal at one second
    // is put off for the nine that remain.
    EXPECT_EQ(coalesced[0].delay, 9s);
    // One delayed retry already stands for these signals. A timer for each would end in a row of
    // loads at the end of the spacing.
    for (int i = 2; i < 10; ++i) EXPECT_TRUE(policy.network_up(t0 + i * 1s).empty()) << i;
    // Whichever comes first retries; the other finds nothing to do.
    EXPECT_EQ(policy.retry_due(ticket_of(pause)), RecoveryPolicy::Actions{load()});
    // Taking either ticket makes the other stale, so two timers for one outage never lead to two
    // loads.
    EXPECT_TRUE(policy.retry_due(coalesced[0].ticket).empty());
    (void)policy.load_failed(refused());
    // After the spacing a signal retries at once again.
    EXPECT_EQ(policy.network_up(t0 + 21s), RecoveryPolicy::Actions{load()});
}

TEST(RecoveryPolicy, AnUnresponsivePageIsLoadedAgainOnlyWhenItStaysSoPastTheGrace) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    using P = ProcessFailure;
    RecoveryPolicy policy;
    (void)policy.page_committed(kPage);
    // Reports every few seconds, as WebView2 repeats them: nothing until
    // the grace has passed since the first.
    for (auto at : {0s, 5s, 10s})
        EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + at).empty());
    // The time is counted from the first report of the hang, not from the one before: 15 minus 0
    // reaches the grace, while 15 minus 10 would not.
    EXPECT_EQ(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 15s),
              RecoveryPolicy::Actions{load()});
    // A new hang starts a new count.
    EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 20s).empty());
    // The page answered again (where the engine says so): the next report is a first one.
    (void)policy.renderer_responsive();
    // This comes 16 seconds after the report at 20, which would be past the grace. It is the word
    // that the page answered that makes it a first report.
    EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 36s).empty());
    // Reports far apart are separate hangs that each ended.
    EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 80s).empty());
    // The 40 seconds since the report before exceed the grace, yet nothing is loaded. So long a
    // silence means the earlier hang ended, even where the engine never says so.
    EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 120s).empty());
    // A new document ends a hang as well.
    (void)policy.page_committed(kPage);
    EXPECT_TRUE(policy.process_failed(P::RendererUnresponsive, kPage, t0 + 125s).empty());
    EXPECT_FALSE(policy.own_page_shown());
}

TEST(RecoveryPolicy, TheOwnPageAfterABurstSaysHungOnlyWhenNothingCrashed) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    using P = ProcessFailure;
    // Plays one whole hang: the first report only starts the count, and the second, 16 seconds on,
    // is past the grace. What it returns is the policy's answer to the second, either a reload or
    // the stop.
    auto hang_until_reload = [](RecoveryPolicy& policy, RecoveryPolicy::Clock::time_point at) {
        (void)policy.process_failed(P::RendererUnresponsive, kPage, at);
        return policy.process_failed(P::RendererUnresponsive, kPage, at + 16s);
    };
    RecoveryPolicy hung;
    (void)hung.page_committed(kPage);
    (void)hang_until_reload(hung, t0);
    (void)hang_until_reload(hung, t0 + 17s);
    // The three hangs run out at 16, 33 and 50 seconds, close enough together to count as a burst.
    // Each starts a second after the one before has ended, so their reports do not mix.
    EXPECT_EQ(hang_until_reload(hung, t0 + 34s),
              RecoveryPolicy::Actions{show(OwnPageKind::Hung, "the page's process stopped answering")});

    RecoveryPolicy mixed;
    (void)mixed.page_committed(kPage);
    (void)mixed.process_failed(P::RendererGone, kPage, t0);
    (void)hang_until_reload(mixed, t0 + 1s);
    // A crash at t0 and two hangs running out at 17 and 34 seconds share one count. The third
    // stops the reloading, and the single crash among them is enough to rule out the page that
    // says hung.
    EXPECT_EQ(hang_until_reload(mixed, t0 + 18s)[0].page, OwnPageKind::Stopped);
}

TEST(RecoveryPolicy, APageAFrameKeepsReplacingIsPutBackTwiceThenStops) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    (void)policy.page_committed(kPage);
    for (int i = 0; i < 2; ++i) {
        // Neither commit that follows may clear the count of replacements. If the page coming back
        // did so, the frame and the policy would replace each other's document without end.
        EXPECT_EQ(policy.document_replaced(kPage, t0 + i * 1s), RecoveryPolicy::Actions{load()});
        // The blank document commits (it is reported as a document too).
        (void)policy.page_committed("about:blank");
        (void)policy.page_committed(kPage);
    }
    // The third replacement within two seconds ends it with the own page, and with no timer, since
    // another load would meet the same frame.
    EXPECT_EQ(policy.document_replaced(kPage, t0 + 2s),
              RecoveryPolicy::Actions{show(OwnPageKind::Replaced, "a frame replaced the page's document")});
    EXPECT_TRUE(policy.own_page_shown());
    EXPECT_TRUE(policy.network_up(t0 + 3s).empty()) << "only the user retries";
}

TEST(RecoveryPolicy, AnEngineThatCannotBeMadeAgainWaitsOnItsPageAndTriesAgain) {
    const auto t0 = RecoveryPolicy::Clock::time_point{} + 1h;
    RecoveryPolicy policy;
    (void)policy.page_committed(kPage);
    EXPECT_EQ(policy.process_failed(ProcessFailure::BrowserGone, kPage, t0),
              (RecoveryPolicy::Actions{recreate(), load()}));
    auto lost = policy.engine_failed("no environment", true);
    ASSERT_EQ(lost.size(), 2u);
    // Loads and own pages both need an engine, so its loss has an action of its own. The expected
    // action leaves the address at its default.
    EXPECT_EQ(lost[0], (RecoveryAction{.kind = Kind::ShowEngineLost,
                                       .page = OwnPageKind::EngineLost,
                                       .reason = "no environment"}));
    EXPECT_EQ(lost[1].delay, 2s);
    EXPECT_TRUE(policy.engine_lost());
    EXPECT_TRUE(policy.network_up(t0 + 1s).empty()) << "the network does not make an engine";
    // While the engine is lost, a late report about its web process leads to nothing, as there is
    // no engine to load a page in.
    EXPECT_TRUE(policy.process_failed(ProcessFailure::RendererGone, "", t0 + 1s).empty());
    // "Try again" (or the window brought forward), and the pause, both make it again.
    EXPECT_EQ(policy.window_forward(), (RecoveryPolicy::Actions{recreate(), load()}));
    auto again = policy.engine_failed("no environment", false);
    // A failed attempt to make the engine counts like a failed load, so the pauses grow in the
    // same way, from 2 seconds to 4.
    EXPECT_EQ(again[1].delay, 4s);
    EXPECT_EQ(policy.retry_due(again[1].ticket), (RecoveryPolicy::Actions{recreate(), load()}));
    (void)policy.page_committed(kPage);
    EXPECT_FALSE(policy.own_page_shown());
}

// Each page has a heading of its own, so finding it in the HTML tells which page was drawn. The
// retry label is left out of the texts for unreachable and engine lost, so finding the label on
// those pages proves that the link or button is there.
RecoveryTexts texts() {
    return {.lang = "ru",
            .title = "Tamo",
            .unreachable = {"Нет связи", "Повторим сами."},
            .tls = {"Небезопасно", "Сертификат не принят."},
            .server_error = {"Сервер недоступен", "Повторим сами."},
            .stopped = {"Страница перестала работать", "Нажмите «Повторить»."},
            .hung = {"Страница не отвечает", "Нажмите «Повторить»."},
            .replaced = {"Страница закрылась", "Нажмите «Повторить»."},
            .engine_lost = {"Нет движка", "Повторим сами."},
            .retry = "Повторить"};
}

TEST(RecoveryPage, IsTheShellsOwnEscapedAndScriptless) {
    // Both the reason and the address hold characters that mean something in HTML. They end up in
    // different places, one in an element's text and one in a quoted attribute, and each is
    // checked below.
    const std::string html = render_own_page(texts(), OwnPageKind::Tls, "<b>bad</b> & \"cert\"",
                                             "https://chat.tamoapp.ru/?a=1&b=\"2\"");
    EXPECT_NE(html.find("<html lang=\"ru\">"), std::string::npos);
    EXPECT_NE(html.find("Небезопасно"), std::string::npos);
    EXPECT_NE(html.find("Сертификат не принят."), std::string::npos);
    EXPECT_NE(html.find(">Повторить</a>"), std::string::npos);
    // A bare quote would end the attribute early and cut the address short, so quotes and
    // ampersands both have to be escaped here.
    EXPECT_NE(html.find("href=\"https://chat.tamoapp.ru/?a=1&amp;b=&quot;2&quot;\""), std::string::npos);
    EXPECT_NE(html.find("<small>&lt;b&gt;bad&lt;/b&gt; &amp; &quot;cert&quot;</small>"), std::string::npos);
    // This content policy keeps the page from fetching anything, so it has to carry all it needs
    // itself. It is also drawn when there is no network to fetch from.
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    // Nothing to try again without an address.
    EXPECT_EQ(render_own_page(texts(), OwnPageKind::Unreachable, "", "").find("Повторить"),
              std::string::npos);
}

// The skeleton with the fake: a window configured with recovery texts.
class Recovery : public ::testing::Test {
protected:
    Recovery() {
        config.label = "main";
        config.url = *Url::parse("https://chat.tamoapp.ru/");
        // Setting the texts is what switches recovery on. A window without them leaves failures to
        // the engine, as a later test shows by resetting this before start.
        config.recovery = texts();
    }

    void start(bool reachable) {
        // Creating the window starts its first load, so the failure has to be arranged before
        // that.
        if (!reachable) platform.set_loads_fail("main", refused());
        ASSERT_TRUE(platform.create_window(config, {}));
        platform.run_pending();
    }
    std::vector<std::string> log_since_clear() {
        auto log = platform.request_log();
        // The log is copied before it is cleared, so each call returns just what was requested
        // since the last one and leaves the next step an empty log.
        platform.clear_requests();
        return log;
    }

    WindowConfig config;
    FakePlatform platform;
};

TEST_F(Recovery, AServiceDownAtStartShowsTheOwnPageAndComesBackByTheTimer) {
    start(false);
    EXPECT_EQ(log_since_clear(),
              (std::vector<std::string>{"create_window main https://chat.tamoapp.ru/", "watch_network system",
                                        "own_page main", "timer 2000"}));
    const auto* window = platform.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->own_page.find("Нет связи"), std::string::npos);
    EXPECT_NE(window->own_page.find("Connection refused"), std::string::npos);
    // The closing quote matters: the link must be the window's address and nothing longer,
    // although refused() names kPage by default.
    EXPECT_NE(window->own_page.find("href=\"https://chat.tamoapp.ru/\""), std::string::npos);

    // Still down: the page again, and a longer pause.
    EXPECT_EQ(platform.fire_timers(), 1u);
    // The length of the pause depends on whether the user can see the window, so the skeleton asks
    // for both its visibility and its minimized state before setting the timer. For a second
    // failure both answers give 4 seconds.
    EXPECT_EQ(log_since_clear(),
              (std::vector<std::string>{"navigate main https://chat.tamoapp.ru/", "is_visible main",
                                        "is_minimized main", "own_page main", "timer 4000"}));
    platform.set_loads_fail("main", std::nullopt);
    EXPECT_EQ(platform.fire_timers(), 1u);
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main https://chat.tamoapp.ru/"});
    EXPECT_EQ(window->url, "https://chat.tamoapp.ru/");
    EXPECT_TRUE(window->own_page.empty());
    // The page is back, so no timer may be left that would load it again later.
    EXPECT_TRUE(platform.pending_timers().empty());
}

TEST_F(Recovery, TheNetworkComingBackRetriesAtOnceAndAStaleTimerDoesNothing) {
    start(false);
    platform.clear_requests();
    platform.set_loads_fail("main", std::nullopt);
    platform.network_up();
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main https://chat.tamoapp.ru/"});
    // The timer of the first pause is still pending on the platform and does fire, hence the 1.
    // Its ticket is stale, and the empty log below shows that no second navigate came of it.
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
    // The load goes to the address the page had moved to, not the one the window was created with,
    // so the user keeps the open chat.
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"navigate main " + kPage});
    platform.process_failed("main", ProcessFailure::BrowserGone);
    platform.run_pending();
    EXPECT_EQ(log_since_clear(), (std::vector<std::string>{"recreate main", "navigate main " + kPage}));
    platform.process_failed("main", ProcessFailure::RendererGone);
    platform.run_pending();
    // The third failure in a few moments is a burst, even though the kinds are mixed. The web
    // process died last, so the own page comes without a recreate.
    EXPECT_EQ(log_since_clear(), std::vector<std::string>{"own_page main"});
    EXPECT_NE(platform.window("main")->own_page.find("Страница перестала работать"), std::string::npos);
    EXPECT_TRUE(platform.pending_timers().empty());
    platform.network_up();
    EXPECT_TRUE(log_since_clear().empty());
}

// An engine's error page committed at the service's address (after a
// cancel the engine made itself) is never the page back: the own page
// replaces it and the retries go on.
TEST_F(Recovery, AnEngineErrorPageIsNeverThePageBack) {
    start(false);
    EXPECT_EQ(platform.fire_timers(), 1u);
    platform.set_loads_fail("main", std::nullopt);
    platform.clear_requests();
    // True means the report was taken as a failure, even though the document committed at the very
    // address the retry asked for. Going by the address alone would end the retries with an error
    // page on screen.
    EXPECT_TRUE(platform.engine_error_page("main", "https://chat.tamoapp.ru/"));
    platform.run_pending();
    const auto log = log_since_clear();
    EXPECT_NE(std::find(log.begin(), log.end(), "own_page main"), log.end());
    EXPECT_FALSE(platform.pending_timers().empty()) << "no retry after the engine's error page";
    EXPECT_EQ(platform.fire_timers(), 1u);
    EXPECT_EQ(platform.window("main")->url, "https://chat.tamoapp.ru/");
}

// Backends report what their engine said; the one table decides.
TEST_F(Recovery, ReportsOfTheEngineGoThroughTheOutageTable) {
    start(true);
    platform.clear_requests();
    // False tells the backend that the report is no outage and that recovery will not act on it;
    // the true further down is the opposite answer.
    EXPECT_FALSE(
        platform.load_ended("main", {.url = kPage, .download = true, .error = LoadError::Unreachable}));
    EXPECT_FALSE(platform.load_ended("main", {.url = kPage, .error = LoadError::Cancelled}));
    platform.run_pending();
    EXPECT_TRUE(log_since_clear().empty()) << "a download or a stop shows nothing and retries nothing";
    EXPECT_TRUE(platform.load_ended("main", {.url = kPage, .error = LoadError::EngineCancelled}));
    platform.run_pending();
    EXPECT_EQ(platform.pending_timers().size(), 1u);
}

// Bringing the window forward (the tray, a later start, the user's click)
// tries at once; while it is visible the pause stays short.
TEST_F(Recovery, TheWindowComingForwardTriesAtOnce) {
    start(false);
    EXPECT_EQ(platform.pending_timers(), (std::vector<std::chrono::milliseconds>{2s}));
    platform.clear_requests();
    // The window is hidden first so that showing it is a real change to the foreground. Both calls
    // may leave lines of their own in the log, so the test looks for the navigate instead of
    // comparing the whole log.
    ASSERT_TRUE(platform.hide_window("main"));
    platform.set_loads_fail("main", std::nullopt);
    ASSERT_TRUE(platform.show_window("main"));
    platform.run_pending();
    auto log = log_since_clear();
    EXPECT_NE(std::find(log.begin(), log.end(), "navigate main https://chat.tamoapp.ru/"), log.end());
    EXPECT_TRUE(platform.window("main")->own_page.empty());

    // Down again, the window visible: the pauses stop at four seconds, and
    // the user's click on the window tries at once.
    (void)platform.fire_timers();  // the first pause's, stale by now
    platform.set_loads_fail("main", refused());
    // Loads are set to fail by now, so the reload that answers this crash fails as well and puts
    // the window back on its own page with a first pause.
    platform.process_failed("main", ProcessFailure::RendererGone);
    // One round of work may queue more, such as a load and then its failure, so the queue is run
    // until it is empty.
    while (platform.run_pending() > 0) {
    }
    for (int i = 0; i < 5; ++i) {
        const auto pauses = platform.pending_timers();
        ASSERT_EQ(pauses.size(), 1u);
        // The pauses are 2 seconds and then 4 each time. By the hidden schedule the third round
        // would already be at 8.
        EXPECT_LE(pauses.front(), 4s);
        EXPECT_EQ(platform.fire_timers(), 1u);
    }
    platform.clear_requests();
    (void)platform.window_event("main", WindowEvent::Kind::Focused);
    while (platform.run_pending() > 0) {
    }
    log = log_since_clear();
    EXPECT_NE(std::find(log.begin(), log.end(), "navigate main https://chat.tamoapp.ru/"), log.end());
}

// Re-creating the engine fails in a running shell: the shell stays, on a
// page drawn without the engine, and "try again" makes it again.
TEST_F(Recovery, AnEngineThatCannotBeMadeAgainLeavesTheShellOnItsPage) {
    start(true);
    platform.load_page("main", kPage);
    // Only making the engine again fails; the first one was made normally in start(), so this is a
    // loss in a running shell and not a failed start.
    platform.set_recreate_fails(true);
    platform.process_failed("main", ProcessFailure::BrowserGone);
    while (platform.run_pending() > 0) {
    }
    const auto* window = platform.window("main");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->engine_lost.find("Нет движка"), std::string::npos);
    EXPECT_NE(window->engine_lost.find("Повторить"), std::string::npos);
    EXPECT_EQ(platform.pending_timers().size(), 1u);
    // No exit code means the shell has not decided to end, although it has no engine left.
    EXPECT_FALSE(platform.exit_code());

    platform.set_recreate_fails(false);
    platform.clear_requests();
    platform.retry_asked("main");
    while (platform.run_pending() > 0) {
    }
    // The engine comes first and then the page that was open when it died, so the address has to
    // outlive the failed attempt.
    EXPECT_EQ(log_since_clear(), (std::vector<std::string>{"recreate main", "navigate main " + kPage}));
    EXPECT_TRUE(window->engine_lost.empty());
}

TEST_F(Recovery, WithoutTextsTheEngineKeepsItsOwnBehaviour) {
    // The texts have to be gone before start(), where the window is created from this
    // configuration.
    config.recovery.reset();
    start(true);
    platform.clear_requests();
    // False hands the failure back to the engine, which then shows whatever it shows by itself.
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
    // Closing the window does not take its timer away, so the timer fires for a label that no
    // longer exists. It must find that out and request nothing, and so must the network signal
    // after it.
    EXPECT_EQ(platform.fire_timers(), 1u);
    platform.network_up();
    EXPECT_TRUE(log_since_clear().empty());
}

}  // namespace
}  // namespace tamo::fw
