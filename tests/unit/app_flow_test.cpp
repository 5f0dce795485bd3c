// Deep links at first and later starts, the single-instance hand-over, the
// page's notification and update commands, and the fatal stops of start-up.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/deep_link_navigation.hpp"
#include "app/dispatcher.hpp"
#include "app/post_when_ready.hpp"
#include "app/run.hpp"
#include "app/services.hpp"
#include "app_fixture.hpp"
#include "deeplink/handover_payload.hpp"
#include "framework/builder.hpp"
#include "framework/fatal.hpp"
#include "framework/names.hpp"

namespace tamo::testing {
namespace {

using Strings = std::vector<std::string>;

// The full request log of a deep link that opens a page: three requests to show the window, then
// one navigation. The hand-over test tells this case from a plain showing by its four entries.
Strings brought_forward_to(const std::string& page) {
    return {"show main", "unminimize main", "focus main", "navigate main " + page};
}

class DeepLinks : public ShellFixture {
protected:
    // A later start of the shell, handing over to the running one.
    bool later_start(Strings args, std::string activation_token = {}) {
        // A second SingleInstance on the same session stands for another process. An error from
        // start() counts as false, just like a start that found nobody to hand over to.
        deeplink::SingleInstance si(std::make_unique<MemoryInstanceChannel>(session), nullptr);
        auto handed_over = si.start("/tmp", args, activation_token);
        return handed_over && *handed_over;
    }
    Strings after_setup() {
        // Start-up logs its own requests up to the creation of the tray, so the tray entry marks
        // the end of setup. A log without that entry gives an empty list too.
        auto log = requests();
        auto tray = std::find(log.begin(), log.end(), "tray tamo Tamo menu=tray");
        return tray == log.end() ? Strings{} : Strings(tray + 1, log.end());
    }
};

TEST_F(DeepLinks, FirstStartWithAnAddressOpensItsPageAfterSetup) {
    start({"/opt/tamo/tamo", "tamo://chat/abc"});
    EXPECT_EQ(after_setup(), brought_forward_to(root() + "?chat=abc"));
}

TEST_F(DeepLinks, FirstStartWithoutOrWithTwoArgumentsOpensNothing) {
    // An address counts only when it is the sole argument after the program path. Here there are
    // two, so neither is opened and the current list stays unset.
    start({"/opt/tamo/tamo", "tamo://chat/a", "tamo://chat/b"});
    EXPECT_TRUE(after_setup().empty());
    EXPECT_FALSE(shell.deep_links->current().has_value());
}

TEST_F(DeepLinks, LaterStartsHandOverAndBringTheWindowForward) {
    start();
    // The join row turns into a path below the root; the root's last character is cut because the
    // expected path brings its own slash. The other rows expect no navigation: no address, an
    // unknown kind, a foreign web address and a split argument. The window must come forward all
    // the same.
    struct Case {
        Strings args;
        Strings expected;
    } cases[] = {
        {{"tamo", "tamo://join/Xy_1"},
         brought_forward_to(root().substr(0, root().size() - 1) + "/join/Xy_1")},
        {{"tamo"}, {"show main", "unminimize main", "focus main"}},
        {{"tamo", "tamo://profile/abc"}, {"show main", "unminimize main", "focus main"}},
        {{"tamo", "https://other.example/"}, {"show main", "unminimize main", "focus main"}},
        // "|" splits the address into two arguments: no deep link.
        {{"tamo", "tamo://chat/abc?x=1|2"}, {"show main", "unminimize main", "focus main"}},
    };
    for (const auto& c : cases) {
        // Clearing per row makes each comparison cover a single later start. The join row then
        // expects 4 + 3 = 7 requests, the others 3.
        platform->clear_requests();
        EXPECT_TRUE(later_start(c.args));
        Strings expected = c.expected;
        // After the deep link, the hand-over callback brings the window forward once more.
        if (expected.size() == 4)
            expected.insert(expected.end(), {"show main", "unminimize main", "focus main"});
        EXPECT_EQ(requests(), expected) << c.args.back();
    }
}

// The token goes to the platform before anything brings the window
// forward: the deep link's own showing is the first to need it.
TEST_F(DeepLinks, ALaterStartsTokenIsGivenBeforeTheWindowComesForward) {
    start();
    platform->clear_requests();
    // The log must hold eight entries: the token, the four of the deep link, and the three of the
    // hand-over callback. The token appears once although the window is brought forward twice.
    EXPECT_TRUE(later_start({"tamo", "tamo://chat/abc"}, "sway-1_TIME7"));
    Strings expected{"activation_token sway-1_TIME7"};
    for (const auto& r : brought_forward_to(root() + "?chat=abc")) expected.push_back(r);
    for (const auto& r : shown_sequence()) expected.push_back(r);
    EXPECT_EQ(requests(), expected);

    platform->clear_requests();
    // Without an address the token still comes first, followed by the single showing.
    EXPECT_TRUE(later_start({"tamo"}, "kwin-9"));
    expected = {"activation_token kwin-9"};
    for (const auto& r : shown_sequence()) expected.push_back(r);
    EXPECT_EQ(requests(), expected);
}

TEST_F(DeepLinks, TwoAddressesInARowEachReplaceTheListAndNavigate) {
    start();
    platform->clear_requests();
    later_start({"tamo", "tamo://chat/one"});
    later_start({"tamo", "tamo://stickers/two"});
    const auto log = requests();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(), [](const std::string& r) { return r.starts_with("navigate"); }),
        2);
    // Entries 0 to 2 show, unminimize and focus the window, so the first navigation is entry 3.
    EXPECT_EQ(log[3], "navigate main " + root() + "?chat=one");
    // The list holds the latest address at its front; the earlier chat address has been replaced,
    // not kept before it.
    EXPECT_EQ(shell.deep_links->current()->front().href(), "tamo://stickers/two");
}

TEST_F(DeepLinks, MalformedListenerPayloadsAreDropped) {
    start();
    platform->clear_requests();
    // In turn: a bare string, a number in the list, a list with one good and one bad entry, an
    // object, and a valid list followed by extra text. One bad entry drops the whole payload, so
    // the good address beside it is not opened either.
    for (const char* payload : {R"("tamo://chat/a")", R"([1])", R"(["tamo://chat/a", "no address"])", "{}",
                                R"(["tamo://chat/a"] x)"}) {
        (void)app->handle().events().emit("deep-link://new-url", payload);
    }
    EXPECT_TRUE(requests().empty());
    (void)app->handle().events().emit("deep-link://new-url", R"( ["tamo://channel/news"] )");
    // Spaces around the list are accepted. The event was emitted directly, without a hand-over, so
    // the second showing seen after a later start is absent here.
    EXPECT_EQ(requests(), brought_forward_to(root() + "c/news"));
}

TEST_F(DeepLinks, RefusedAddressesLeaveTheWindowAlone) {
    start();
    platform->clear_requests();
    // An empty id, a kind with a capital letter, a web address on a subdomain, and an id with a
    // further path segment. Each parses as an address, so it is the navigation step that has to
    // refuse them, and it must do so before it shows the window.
    for (const char* address :
         {"tamo://chat/", "tamo://Chat/abc", "https://sub.chat.tamoapp.ru/x", "tamo://chat/a/b"}) {
        app::navigate_to_deep_link(app->handle(), *Url::parse(address), shell.config.service);
    }
    EXPECT_TRUE(requests().empty());
    // From here the fake platform fails the navigation of main. The request is still logged,
    // marked as failed, and the call must return normally with nothing logged after it.
    platform->fail("navigate", "main", "gone");
    app::navigate_to_deep_link(app->handle(), *Url::parse("tamo://chat/x"), shell.config.service);
    EXPECT_EQ(requests().back(), "navigate main " + root() + "?chat=x (failed)");
}

TEST_F(DeepLinks, ALaterStartEndsWithZeroBeforeCreatingAnything) {
    session.claimed = true;  // another instance runs and answers
    // The body runs in a child process, because ending the process is the very thing under test.
    // Code 0 can only come from the hand-over, as falling through start() gives 3. The empty
    // pattern accepts any error output.
    EXPECT_EXIT(
        {
            start({"/opt/tamo/tamo", "tamo://chat/abc"});
            std::_Exit(3);  // not reached: the start must have ended already
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DeepLinks, AnUnreachableInstanceMeansRunningSeparately) {
    // The claim is taken but its holder does not answer. The start must then carry on as an
    // instance of its own and open its own address rather than lose it.
    session.claimed = true;
    session.reachable = false;
    start({"/opt/tamo/tamo", "tamo://chat/abc"});
    EXPECT_EQ(after_setup(), brought_forward_to(root() + "?chat=abc"));
}

// A later start decides before it makes anything of the OS side but the
// single-instance channel: it must not need a display, an engine or a tray.
TEST(LaterStart, HandsOverAndEndsBeforeTheRestOfTheOsIsMade) {
    // Three endings are told apart by exit code: 0 for the hand-over, 3 if the second factory is
    // called, and 4 if run() returns. The session is static so that the lambdas can use it without
    // capturing it.
    EXPECT_EXIT(
        {
            static InstanceSession session;
            session.claimed = true;  // another instance runs and answers
            app::run(
                [](const app::Config&, app::PostToUi) -> Result<app::StartOs> {
                    // Only the channel, the working directory and the arguments are supplied at
                    // this stage, which is all a hand-over needs.
                    return app::StartOs{std::make_unique<MemoryInstanceChannel>(session),
                                        "/tmp",
                                        {"/opt/tamo/tamo", "tamo://chat/abc"}};
                },
                [](const app::Config&) -> Result<app::Os> {
                    std::_Exit(3);  // not reached: the start must have ended already
                });
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

// On Windows a hand-over is handled inside the hand-over window's procedure,
// which can run as soon as the channel is claimed; one that comes before the
// application exists reaches the window once the application has started.
class EarlyHandover : public DeepLinks {
protected:
    // Runs inside start(), after the doubles are in place and before the application is assembled.
    // That is the gap in which an early hand-over can arrive.
    void before_build() override {
        // As the shell does it before the rest of its OS side exists.
        auto later = app::claim_single_instance(shell);
        // A result of false means that this start holds the claim and is not a later one. Without
        // the claim the next line would have nobody to hand over to.
        ASSERT_TRUE(later && !*later);
        EXPECT_TRUE(later_start({"tamo", "tamo://chat/early"}));
        // The hand-over is accepted although no application exists yet, and is kept in the shell
        // until there is one.
        EXPECT_EQ(shell.waiting_handovers.size(), 1u);
    }
};

TEST_F(EarlyHandover, WaitsForTheApplicationAndThenNavigates) {
    start();
    // Starting the application has to take the hand-over off the waiting list, otherwise it could
    // be handled again.
    EXPECT_TRUE(shell.waiting_handovers.empty());
    // Runs the tasks queued on the fake loop, so the hand-over's effects are in place before they
    // are checked.
    platform->run_pending();
    ASSERT_TRUE(shell.deep_links->current());
    EXPECT_EQ(shell.deep_links->current()->front().href(), "tamo://chat/early");
    const auto log = requests();
    // Searches for the navigation instead of comparing the whole log, since the log also holds the
    // requests of the start itself.
    EXPECT_NE(std::find(log.begin(), log.end(), "navigate main " + root() + "?chat=early"), log.end());
}

TEST(PostWhenReady, TasksPostedBeforeThePlatformRunInOrderOnItsLoop) {
    app::PostWhenReady to_ui;
    std::vector<int> ran;
    // The poster is taken before any platform exists and must stay usable after attach(), as the
    // third post shows.
    auto post = to_ui.poster();
    post([&ran] { ran.push_back(1); });
    // Posts from another thread, as a hand-over or a task may. Joining at once fixes the order, so
    // 2 is certain to be queued after 1.
    std::thread([&post, &ran] { post([&ran] { ran.push_back(2); }); }).join();
    // Nothing may run on the posting thread: until a platform is attached, tasks are only held.
    EXPECT_TRUE(ran.empty());
    fw::fake::FakePlatform platform;
    to_ui.attach(platform);
    // Posted after attaching but before the loop runs. It must not overtake the two held tasks,
    // hence the expected order 1, 2, 3.
    post([&ran] { ran.push_back(3); });
    platform.run_pending();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// An install environment for tests whose updates never get as far as the
// installer: every step fails.
class NoInstaller final : public update::TempFiles,
                          public update::Launcher,
                          public update::ProcessExit,
                          public update::SystemFolder {
public:
    Result<std::string> create_folder(std::string_view) override { return fail("no installer here"); }
    Status write_stream(const std::string&, std::string_view, const ReadPiece&) override {
        return fail("no installer here");
    }
    Status make_folder(const std::string&, std::string_view) override { return fail("no installer here"); }
    Result<std::vector<std::string>> list(const std::string&) override { return fail("no installer here"); }
    // This method, remove_folder and exit_process cannot report a failure through their return
    // type, so they give an empty path or do nothing.
    std::string path_of(const std::string&, std::string_view) const override { return {}; }
    void remove_folder(const std::string&) override {}
    Status open(const std::string&, const std::string&) override { return fail("no installer here"); }
    void exit_process(int) override {}
    Result<std::string> system_folder() override { return fail("no installer here"); }
};

class PageCommands : public ShellFixture {
protected:
    // The application is already running when a test body begins, so whatever a test changes in
    // the shell must take effect on a live application.
    void SetUp() override { start(); }

    // Invokes `command` from the service page in `main`; returns the body
    // and whether it was a success.
    std::pair<bool, std::string> invoke(const std::string& encoded, const std::string& body = "{}") {
        // The command is passed percent-encoded: %3A is the colon and %7C the bar, so
        // plugin%3Anotification%7Cnotify means plugin:notification|notify. The key is the one
        // start() gave the builder, and the origin is that of the service page, so a refusal
        // concerns the command and not the caller.
        fw::HttpRequest request{"POST",
                                ipc_address() + encoded,
                                {{"Content-Type", "application/json"},
                                 {std::string(fw::names::kCallbackHeader), "1"},
                                 {std::string(fw::names::kErrorHeader), "2"},
                                 {std::string(fw::names::kInvokeKeyHeader), kTestKey},
                                 {"Origin", shell.config.service_origin()}},
                                body};
        auto slot = platform->page_request("main", request);
        // The answer may come from a task, so the fake loop is run until the slot is filled. The
        // slot must be checked again afterwards, because a failed EXPECT does not stop the
        // function.
        EXPECT_TRUE(platform->run_until([&] { return slot->has_value(); }));
        if (!slot->has_value()) return {false, "<no answer>"};
        // Success is carried by a response header, not by the body. An answer without that header
        // counts as a failure.
        bool ok = false;
        for (const auto& [name, value] : (*slot)->headers) {
            if (name == fw::names::kResponseHeader) ok = value == fw::names::kResponseOk;
        }
        return {ok, (*slot)->body};
    }
    static std::string ipc_address() {
        return "http://" + std::string(fw::names::kIpcScheme) + ".localhost/";
    }
};

TEST_F(PageCommands, NotificationCommands) {
    // Bodies are compared as JSON text, which is why the permission state further down is expected
    // with its quotes.
    EXPECT_EQ(invoke("plugin%3Anotification%7Cis_permission_granted"),
              std::make_pair(true, std::string("true")));
    EXPECT_EQ(invoke("plugin%3Anotification%7Crequest_permission"),
              std::make_pair(true, std::string("\"granted\"")));
    EXPECT_EQ(
        invoke("plugin%3Anotification%7Cnotify", R"({"options":{"title":"Hi","body":"there","sound":"IM"}})"),
        std::make_pair(true, std::string("null")));
    // Empty options are valid: the toast then gets the title Tamo and an empty body, as checked
    // below. The null answer says nothing about the toast having been shown yet.
    EXPECT_EQ(invoke("plugin%3Anotification%7Cnotify", R"({"options":{}})"),
              std::make_pair(true, std::string("null")));
    // The toasts are shown on task threads, which post nothing back.
    for (int i = 0; i < 2000; ++i) {
        {
            // The lock is held only for the count and let go before the sleep; holding it longer
            // would keep the task threads from adding their toasts.
            std::lock_guard lock(notifier->mutex);
            if (notifier->shown.size() == 2) break;
        }
        // 2000 rounds of 10 ms allow about 20 seconds, but the loop ends as soon as both toasts
        // are there.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        // Each toast runs on its own task thread, so they may land in either order.
        std::lock_guard lock(notifier->mutex);
        // Must be an ASSERT: the checks below index two entries, which would be out of range if a
        // toast were missing.
        ASSERT_EQ(notifier->shown.size(), 2U);
        auto shown = notifier->shown;
        // Sorting by title puts Hi before Tamo whatever order the threads finished in.
        std::ranges::sort(shown, {}, [](const auto& toast) { return toast.title; });
        EXPECT_EQ(shown[0].title, "Hi");
        EXPECT_EQ(shown[0].body, "there");
        EXPECT_EQ(shown[0].sound, "IM");
        EXPECT_EQ(shown[1].title, "Tamo");
        EXPECT_EQ(shown[1].body, "");
    }

    // A title of the wrong type is refused while the arguments are read. Only the fixed part of
    // the message is compared.
    auto wrong = invoke("plugin%3Anotification%7Cnotify", R"({"options":{"title":5}})");
    EXPECT_FALSE(wrong.first);
    EXPECT_NE(wrong.second.find("invalid args `options` for command `notify`"), std::string::npos)
        << wrong.second;
}

TEST_F(PageCommands, RefusedAndUnknownCommands) {
    // The services behind these commands exist, but the page may not call them. The refusal names
    // the command in its decoded form.
    EXPECT_EQ(
        invoke("plugin%3Aautostart%7Cis_enabled"),
        std::make_pair(false, std::string(R"("Command plugin:autostart|is_enabled not allowed by ACL")")));
    // %20 adds a trailing space to the name, which shows as two spaces in the message. Names are
    // neither trimmed nor, as the next check shows, matched without regard to case.
    EXPECT_EQ(invoke("check_native_update%20"),
              std::make_pair(false, std::string(R"("Command check_native_update  not allowed by ACL")")));
    EXPECT_EQ(invoke("Check_native_update"),
              std::make_pair(false, std::string(R"("Command Check_native_update not allowed by ACL")")));
}

TEST_F(PageCommands, UpdateCheckRunsAsATaskAndAnswersWithItsError) {
    // No HTTP client in this start: the check fails with the client's setup error.
    shell.os.http = [](const update::HttpClientConfig&) -> Result<std::unique_ptr<update::HttpClient>> {
        return fail("builder error");
    };
    // The client factory was replaced after the application had started, so the command has to
    // look it up in the shell when it runs. Unknown arguments do not make the call fail.
    auto [ok, body] = invoke("check_native_update", R"({"ignored":1})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(body, R"("builder error")");
}

// However an update task ends, the page's call is answered: an exception
// inside the task (here from the HTTP client) becomes an error text.
TEST_F(PageCommands, AnUpdateTaskThatThrowsAnswersWithAnError) {
    // One row throws a standard exception, whose text is added to the answer. The other throws a
    // plain int, which carries no text, so only the general sentence is left.
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string answer;
    };
    const Case cases[] = {
        {"std::exception", [] { throw std::runtime_error("connection pool broken"); },
         R"("the update stopped on an internal error: connection pool broken")"},
        {"anything else", [] { throw 7; }, R"("the update stopped on an internal error")"},
    };
    // One object fills all four installer roles, since it implements the four interfaces.
    NoInstaller no_installer;
    shell.os.install = std::make_shared<update::InstallEnvironment>(
        update::InstallEnvironment{no_installer, no_installer, no_installer, no_installer, [] {}, true});
    for (const auto& c : cases) {
        shell.os.http = [&c](const update::HttpClientConfig&) -> Result<std::unique_ptr<update::HttpClient>> {
            // Throws in every row; the return below only gives the lambda a result on paper.
            c.raise();
            return fail("not reached");
        };
        // Both commands must turn the exception into an answer. Without one, invoke() would report
        // no answer instead of the expected text.
        for (const char* command : {"check_native_update", "install_native_update"}) {
            EXPECT_EQ(invoke(command), std::make_pair(false, c.answer)) << c.name << ", " << command;
        }
    }
}

TEST(UpdateTask, ASpawnThatFailsAnswersWithItsError) {
    std::optional<fw::Answer> answer;
    // Keeps what the page would have received; it stays empty if the reply is never used.
    fw::Reply reply([&](const fw::Answer& a) { answer = a; });
    bool ran = false;
    // The spawn function drops the task it is given and reports a failure, so nothing else is left
    // to answer the page. start_update_task itself must pass the error on, before it returns.
    app::start_update_task(
        [](std::function<void()>) -> Status { return fail("unable to start a task thread: no threads"); },
        [&] { ran = true; }, reply);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, fw::Answer::error("unable to start a task thread: no threads"));
}

TEST(Dispatcher, ComparesNamesExactly) {
    app::Shell shell;
    fw::fake::FakePlatform platform;
    auto built = fw::Builder().build(platform, fw::AppSettings{});
    ASSERT_TRUE(built);
    auto handle = (*built)->handle();
    fw::Reply reply([](const fw::Answer&) {});
    // Near misses of the two update commands: a changed letter case, a trailing space, a trailing
    // line break, an empty name, and another plugin's command. A result of false means that the
    // dispatcher does not take the command as its own.
    for (const char* name : {"check_native_updatE", "check_native_update ", "install_native_update\n", "",
                             "plugin:updater|check"}) {
        fw::Invocation inv;
        inv.command = name;
        EXPECT_FALSE(app::dispatch(shell, handle, inv, reply)) << name;
    }
}

// The first two cases go through app::run and fail in one of its two factories. The last assembles
// the application by hand in order to change the updater's settings, and so calls fatal_stop
// itself; reaching its final exit with 0 would fail the test.
TEST(FatalStops, StartUpFailuresEndTheProcessWithTheirMessage) {
    // A null channel is accepted: the start goes on without single-instance handling and reaches
    // the second factory.
    const auto no_channel = [](const app::Config&, app::PostToUi) -> Result<app::StartOs> {
        return app::StartOs{nullptr, "/home/me", {"/opt/tamo/tamo"}};
    };
    EXPECT_EXIT(
        app::run(no_channel, [](const app::Config&) -> Result<app::Os> { return fail("no display"); }),
        ::testing::ExitedWithCode(fw::kFatalExitStatus), "failed to run Tamo: no display");
    // The first factory fails, so the second must not be called; if it were, the message would be
    // its own and the pattern would not match.
    EXPECT_EXIT(app::run([](const app::Config&,
                            app::PostToUi) -> Result<app::StartOs> { return fail("no runtime folder"); },
                         [](const app::Config&) -> Result<app::Os> { return fail("not reached"); }),
                ::testing::ExitedWithCode(fw::kFatalExitStatus), "failed to run Tamo: no runtime folder");

    // A service that fails to start: the updater's https rule.
    EXPECT_EXIT(
        {
            app::Shell shell;
            auto config = app::build_config();
            shell.config = std::move(*config);
            shell.config.services["updater"]["endpoints"] = {"http://chat.tamoapp.ru/api/updates/x"};
            fw::fake::FakePlatform platform;
            auto built = app::assemble(shell).build(platform, shell.config.app_settings());
            if (!built) fw::fatal_stop("failed to run Tamo: " + built.error().message);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(fw::kFatalExitStatus),
        "failed to run Tamo: invalid updater settings: The configured updater endpoint must use a secure "
        "protocol "
        "like `https`\\.");
}

// A quit while an update download has stalled. Nothing limits a download's
// time, so the end of the loop must not wait for the task: the process ends
// at once with the loop's code, after giving the single-instance claim back.
// The package download sends one piece and then nothing, for longer than the
// test waits (a shell that waits for its tasks ends with 4 after that).
namespace quit_during_update {

// Set on the update's task thread and read on the UI thread, hence atomic.
std::atomic<bool> stalled{false};

class StallingHttp final : public update::HttpClient {
public:
    // Serves two requests, told apart by their address. The update check gets a complete release
    // description, and any other address is taken for the package, whose download hangs.
    Status get(const update::HttpRequest& request, const update::HeadFn& on_head,
               const update::PieceFn& on_piece) override {
        if (request.url.find("/api/updates/") != std::string::npos) {
            // The version is high so that the release counts as newer and the install goes on to
            // download the package.
            const std::string release =
                R"({"version":"9.0.0","url":"https://chat.tamoapp.ru/package","signature":"c2ln"})";
            if (on_head(update::HttpResponseHead{200, {}, request.url})) {
                (void)on_piece({reinterpret_cast<const std::uint8_t*>(release.data()), release.size()});
            }
            return {};
        }
        // Announces 1000 bytes, of which four are sent, so the download stays 996 bytes short. If
        // the receiver refuses the head, the request ends here without stalling.
        if (!on_head(update::HttpResponseHead{200, {{"Content-Length", "1000"}}, request.url})) return {};
        const std::uint8_t piece[4] = {'M', 'Z', 0, 0};
        (void)on_piece(piece);
        // Set only after the piece has been delivered, so the quit surely comes in the middle of a
        // download.
        stalled = true;
        // Longer than the 20 seconds install_then_quit waits, so the download cannot end by itself
        // before the quit.
        std::this_thread::sleep_for(std::chrono::seconds(30));
        return fail("the stalled download gave up");
    }
};

// Says on standard error when the claim is given back.
class ReportingChannel final : public deeplink::InstanceChannel {
public:
    // Reports this start as the running instance, so that run() carries on to the rest of the
    // start.
    Result<deeplink::InstanceRole> claim(OnMessage) override { return deeplink::InstanceRole::Running; }
    Status send(unsigned long, std::string_view) override { return {}; }
    // The parent process sees only the child's exit code and error output, so this line is how the
    // test learns of the release.
    void release() override { std::fputs("single-instance claim released\n", stderr); }
};

// Set by the OS factory in the test below. install_then_quit relies on it, which works because
// that task runs only once the platform's loop does.
fw::fake::FakePlatform* platform = nullptr;

// The invocation key, as the page finds it in its scripts.
std::string page_key() {
    // app::run is not given a key by the test, so kTestKey would not do here. The group captures
    // the text between the quotes, and the first script with a match wins.
    static const std::regex key(R"re(const KEY = "([^"]+)")re");
    for (const auto& script : platform->window("main")->scripts) {
        std::smatch m;
        if (std::regex_search(script.text, m, key)) return m[1];
    }
    return {};
}

// On the UI thread once the loop runs: the page asks for the install, the
// download stalls, the user quits from the tray.
void install_then_quit(const std::string& origin) {
    fw::HttpRequest request{
        "POST",
        "http://" + std::string(fw::names::kIpcScheme) + ".localhost/install_native_update",
        {{"Content-Type", "application/json"},
         {std::string(fw::names::kCallbackHeader), "1"},
         {std::string(fw::names::kErrorHeader), "2"},
         {std::string(fw::names::kInvokeKeyHeader), page_key()},
         {"Origin", origin}},
        "{}"};
    // Only queues the request; the loop must go on running for the command to be handled, which
    // the wait below takes care of from inside this task.
    auto answer = platform->page_request("main", request);
    // The stall posts nothing that would wake the loop: look again now and then.
    const auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends when the download stalls, when the page gets an early answer, or when the time is up.
    // Each pass runs the loop for at most 50 ms, because a flag set on another thread does not
    // wake it.
    while (!stalled && !answer->has_value() && std::chrono::steady_clock::now() < given_up) {
        (void)platform->run_until([&] { return stalled.load() || answer->has_value(); },
                                  std::chrono::milliseconds(50));
    }
    if (!stalled) {
        // Without a stall the quit would prove nothing, so the child ends with its own code and
        // prints the answer that explains why.
        std::fprintf(stderr, "no stalled download; the page got: %s\n",
                     answer->has_value() ? (*answer)->body.c_str() : "nothing");
        std::_Exit(5);
    }
    platform->menu_event("quit");
}

}  // namespace quit_during_update

TEST(QuitDuringUpdate, EndsAtOnceWithZeroAndGivesTheSingleInstanceBack) {
    using namespace quit_during_update;
    // Passing takes both the exit code 0 and the release message. The other codes name the
    // failure: 4 if run() returns, 5 if the download never stalled.
    EXPECT_EXIT(
        {
            app::run(
                [](const app::Config& config, app::PostToUi post) -> Result<app::StartOs> {
                    // Posted before any platform exists, so the task waits until the loop runs.
                    // The origin is copied into it because the task outlives this call.
                    post([origin = config.service_origin()] { install_then_quit(origin); });
                    return app::StartOs{std::make_unique<ReportingChannel>(), "/tmp", {"/opt/tamo/tamo"}};
                },
                [](const app::Config&) -> Result<app::Os> {
                    // Static because the environment made below refers to it and goes on being
                    // used after this factory has returned.
                    static NoInstaller no_installer;
                    app::Os os;
                    auto owner = std::make_unique<fw::fake::FakePlatform>();
                    // Kept for install_then_quit before the ownership moves into the OS side.
                    platform = owner.get();
                    os.platform = std::move(owner);
                    os.autostart = std::make_unique<ScriptedAutostart>();
                    os.notifier = std::make_shared<RecordingNotifier>();
                    os.http =
                        [](const update::HttpClientConfig&) -> Result<std::unique_ptr<update::HttpClient>> {
                        return std::make_unique<StallingHttp>();
                    };
                    os.install = std::make_shared<update::InstallEnvironment>(update::InstallEnvironment{
                        no_installer, no_installer, no_installer, no_installer, [] {}, true});
                    os.executable_path = std::string("/opt/tamo/tamo");
                    return os;
                });
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), "single-instance claim released");
}

class ShellWithoutTray : public ShellFixture {
protected:
    // The platform exists by the time this runs, and the tray is created later, so the failure is
    // in place when setup reaches it.
    void before_build() override { platform->fail("tray", "tamo", "no tray here"); }
};

TEST_F(ShellWithoutTray, ATrayThatCannotBeCreatedStopsTheStart) {
    // The whole start happens inside the child process. The tray's error arises in the setup hook,
    // so it ends the process there and does not come back as a build error.
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(fw::kFatalExitStatus),
                "Failed to setup app: no tray here");
}

}  // namespace
}  // namespace tamo::testing

namespace tamo::testing {
namespace {

// Notes what the scheme commands would write or read.
class RecordingRegistrar final : public deeplink::SchemeRegistrar {
public:
    // Writes into a list owned by the fixture, because the registrar itself is handed over to the
    // shell and is out of the test's reach.
    explicit RecordingRegistrar(std::vector<std::string>& calls) : calls_(calls) {}
    Status register_scheme(std::string_view scheme) override {
        calls_.push_back("register " + std::string(scheme));
        return {};
    }
    Status unregister_scheme(std::string_view scheme) override {
        calls_.push_back("unregister " + std::string(scheme));
        return {};
    }
    // Always answers false, which is the value the is_registered row below expects to see passed
    // through.
    Result<bool> is_registered(std::string_view scheme) override {
        calls_.push_back("is_registered " + std::string(scheme));
        return false;
    }

private:
    std::vector<std::string>& calls_;
};

// The services' own commands, which the access policy never lets the page
// reach, answered as they would be if it did.
class ServiceCommands : public ShellFixture {
protected:
    // Starts with an address so that get_current has something to return.
    void SetUp() override { start({"/opt/tamo/tamo", "tamo://chat/abc"}); }
    // Set here and not in a test body, so that the registrar is in place when the services are
    // assembled.
    void before_build() override { shell.os.schemes = std::make_unique<RecordingRegistrar>(registrar_calls); }

    std::vector<std::string> registrar_calls;

    // Calls the service directly, past the access check that would refuse the page. The reply
    // writes to a local variable, so these commands have to answer before handle() returns.
    fw::Answer call(std::string_view service, std::string_view command,
                    nlohmann::json args = nlohmann::json::object()) {
        std::optional<fw::Answer> answer;
        fw::Invocation invocation;
        invocation.body = fw::InvokeBody::from_json(std::move(args));
        app->handle().service(service)->handle(command, invocation,
                                               fw::Reply([&](const fw::Answer& a) { answer = a; }));
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(fw::Answer::error("<none>"));
    }
};

TEST_F(ServiceCommands, AutostartAnswersBooleansNullOrTheErrorText) {
    autostart->is_enabled_result = true;
    EXPECT_EQ(call("autostart", "is_enabled"), fw::Answer::value(true));
    // A command without a result answers null on success; a failing one gives the text of its
    // error unchanged.
    EXPECT_EQ(call("autostart", "enable"), fw::Answer::value(nullptr));
    autostart->disable_result = fail("The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(call("autostart", "disable"),
              fw::Answer::error("The system cannot find the file specified. (os error 2)"));
    autostart->is_enabled_result = fail("Access is denied. (os error 5)");
    EXPECT_EQ(call("autostart", "is_enabled"), fw::Answer::error("Access is denied. (os error 5)"));
}

TEST_F(ServiceCommands, DeepLinkCurrentList) {
    EXPECT_EQ(call("deep-link", "get_current"),
              fw::Answer::value(nlohmann::json::array({"tamo://chat/abc"})));
    // The scheme must be a string; a number has to give an error answer, whose wording is left
    // open here.
    EXPECT_FALSE(call("deep-link", "register", {{"protocol", 5}}).ok);
}

// Writing and removing a registration go no further than the configured
// scheme: the name becomes a registry key path.
TEST_F(ServiceCommands, SchemeRegistrationOnlyForOurOwnScheme) {
    struct Row {
        const char* command;
        const char* scheme;
        fw::Answer answer;
    };
    // The refusal repeats the name exactly as it was given, even when it is empty.
    auto refused = [](const std::string& scheme) {
        return fw::Answer::error("the scheme `" + scheme + "` is not one of this application's schemes");
    };
    const Row rows[] = {
        {"register", "tamo", fw::Answer::value(nullptr)},
        {"unregister", "tamo", fw::Answer::value(nullptr)},
        {"register", "http", refused("http")},
        {"unregister", "mailto", refused("mailto")},
        {"register", "TAMO", refused("TAMO")},
        {"register", "tamo\\shell", refused("tamo\\shell")},
        {"unregister", "", refused("")},
        // Reading is harmless and stays open.
        {"is_registered", "http", fw::Answer::value(false)},
    };
    // Five of the eight rows are refused. TAMO is among them because the comparison regards case,
    // and tamo\shell because a name that merely begins with the scheme is not enough.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.scheme);
        EXPECT_EQ(call("deep-link", row.command, {{"protocol", row.scheme}}), row.answer);
    }
    // The exact list shows that the refused names never reached the registrar: of eight calls,
    // only the two for tamo and the one query did.
    EXPECT_EQ(registrar_calls,
              (std::vector<std::string>{"register tamo", "unregister tamo", "is_registered http"}));
}

}  // namespace
}  // namespace tamo::testing
