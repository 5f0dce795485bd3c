// The application over the fake platform: services in order, start-up,
// fatal stops, the page's two transports end to end, window requests from
// other threads, tasks that answer later, tray and menus.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/access_table.hpp"
#include "framework/builder.hpp"
#include "framework/fake/fake_platform.hpp"
#include "framework/fatal.hpp"
#include "framework/task_runtime.hpp"
#include "framework/ui_queue.hpp"

namespace tamo::fw {
namespace {

using fake::FakePlatform;
using Log = std::vector<std::string>;
// Fixed instead of random, so that tests can put it in their requests and search scripts and
// stderr for it.
constexpr const char* kKey = "0123456789abcdefghij";

// The order of lines in the shared log shows the order in which services were initialised. The log
// is held by reference and belongs to the test body, while the fixture's app lives longer than
// that, so only init() may write to it; a destructor must not.
class NamedService : public Service {
public:
    NamedService(std::string name, Log& log, Status result = {})
        : name_(std::move(name)), log_(log), result_(result) {}
    // Logs before it returns its result, so a service that fails still leaves a line. Settings are
    // logged as JSON text: a service with no entry in AppSettings shows up as "notification null".
    Status init(AppHandle&, const nlohmann::json& settings) override {
        log_.push_back(name_ + " " + settings.dump());
        return result_;
    }
    // Answers at once on the calling thread, so a request to this service already has its answer
    // when the fake platform returns. For the command "notify" the service "notification" resolves
    // to "notification:notify".
    void handle(std::string_view command, const Invocation&, Reply reply) override {
        reply.resolve(name_ + ":" + std::string(command));
    }
    // The result is a view into script_, so that string must not change while a caller still holds
    // the view.
    std::string_view page_script() const override { return script_; }
    std::string script_;

private:
    std::string name_;
    Log& log_;
    Status result_;
};

class AppTest : public ::testing::Test {
protected:
    // Sets up two windows: "main" is made when the loop starts, "later" only when a test asks for
    // it through settings.windows[1], so the order of this list matters. Grants come from the
    // application's real access table, bound to the one page pattern.
    AppTest() {
        auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
        WindowConfig main;
        main.label = "main";
        main.url = *Url::parse("https://chat.tamoapp.ru/");
        WindowConfig later;
        later.label = "later";
        later.create_at_start = false;
        later.url = *Url::parse("https://chat.tamoapp.ru/later");
        settings.windows = {main, later};
        settings.access = app::shell_access_table(*pattern);
        // The same origin that request() sends in its Origin header and that the answer is
        // expected to carry in Access-Control-Allow-Origin.
        settings.ipc_origins = {"https://chat.tamoapp.ru"};
    }

    // Replaces the random key with kKey, which request() relies on. It returns void because a
    // fatal googletest assertion can only be used in such a function. Tests that expect the build
    // to fail call Builder::build themselves.
    void build(Builder builder) {
        auto built = std::move(builder.invoke_key(kKey)).build(platform, settings);
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
    }

    // Makes the POST a page would send. The command goes into the path percent-encoded, with %3A
    // for the colon and %7C for the bar: "plugin%3Anotification%7Cnotify" asks for
    // plugin:notification|notify. Passing another key is how a test gets a request that must be
    // dropped.
    static HttpRequest request(const std::string& encoded_command, const std::string& key = kKey) {
        return HttpRequest{"POST",
                           "http://tamoipc.localhost/" + encoded_command,
                           {{"Content-Type", "application/json"},
                            {"Tamo-Callback", "1"},
                            {"Tamo-Error", "2"},
                            {"Tamo-Invoke-Key", key},
                            {"Origin", "https://chat.tamoapp.ru"}},
                           "{}"};
    }

    // The app is built from platform and settings, so it is declared after them: members are
    // destroyed in reverse order, and the app goes while both still exist.
    FakePlatform platform;
    AppSettings settings;
    std::unique_ptr<App> app;
};

TEST_F(AppTest, ServicesInitialiseInRegistrationOrderWithTheirSettings) {
    Log log;
    // Listed in another order than the services are registered below, and without "notification",
    // so the log can only match if registration decides the order and a missing entry arrives as
    // null.
    settings.services = {{"updater", {{"pubkey", "x"}}}, {"deep-link", {{"desktop", 1}}}};
    Builder b;
    b.service("notification", std::make_unique<NamedService>("notification", log))
        .service("deep-link", std::make_unique<NamedService>("deep-link", log))
        .service("updater", std::make_unique<NamedService>("updater", log));
    build(std::move(b));
    EXPECT_EQ(log, (Log{"notification null", R"(deep-link {"desktop":1})", R"(updater {"pubkey":"x"})"}));
    // Built, not running: nothing asked of the platform yet.
    EXPECT_TRUE(platform.request_log().empty());
}

TEST_F(AppTest, FirstFailingServiceStopsTheBuild) {
    Log log;
    Builder b;
    b.service("a", std::make_unique<NamedService>("a", log))
        .service("b", std::make_unique<NamedService>("b", log, fail("b is broken")))
        .service("c", std::make_unique<NamedService>("c", log));
    // Built directly, as the fixture's helper asserts success. The log ends with "b null": "b" was
    // asked and failed, and "c" was never initialised.
    auto built = std::move(b).build(platform, settings);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().message, "b is broken");
    EXPECT_EQ(log, (Log{"a null", "b null"}));
}

TEST_F(AppTest, ServiceNamesMustBeUniqueAndNotReserved) {
    Log log;
    // Two reserved names, an empty one, and one containing the bar that separates service from
    // command in "plugin:name|command".
    for (const char* bad : {"event", "__TAMO_CHANNEL__", "", "a|b"}) {
        Builder b;
        b.service(bad, std::make_unique<NamedService>(bad, log));
        EXPECT_FALSE(std::move(b).build(platform, settings)) << bad;
    }
    Builder twice;
    twice.service("x", std::make_unique<NamedService>("x", log))
        .service("x", std::make_unique<NamedService>("x", log));
    EXPECT_FALSE(std::move(twice).build(platform, settings));
    // No init() ran in any of these builds, not even for the first of the two services named "x":
    // names are checked before the first service is initialised.
    EXPECT_TRUE(log.empty());
}

TEST_F(AppTest, BuilderDrawsARandomKeyByDefault) {
    auto first = Builder().build(platform, settings);
    ASSERT_TRUE(first);
    // Copied into a string of its own, because the app that holds the key is destroyed on the next
    // line.
    const std::string key = (*first)->invoke_key();
    // Resets the unique_ptr inside the result, so the first app is gone before a second one is
    // built on the same platform.
    first->reset();
    auto second = Builder().build(platform, settings);
    ASSERT_TRUE(second);
    EXPECT_EQ(key.size(), 20u);
    EXPECT_NE(key, (*second)->invoke_key());
}

TEST_F(AppTest, LoopStartCreatesStartWindowsThenRunsSetup) {
    Builder b;
    // Runs inside app->run(), after the start windows are made. "main" must therefore exist
    // already, while "later" has create_at_start off and must not.
    b.setup([this](AppHandle& h) -> Status {
        EXPECT_TRUE(h.has_window("main"));
        EXPECT_FALSE(h.has_window("later"));
        if (auto st = h.create_menu_item({.id = "open", .text = "Открыть Tamo"}); !st) return st;
        if (auto st = h.create_menu_item({.id = "autostart", .text = "Запускать при входе", .check = true});
            !st)
            return st;
        // The menu names its items by id and the tray names its menu by id, so they are created in
        // the order items, menu, tray.
        if (auto st = h.create_menu("tray-menu", {"open", "autostart"}); !st) return st;
        return h.create_tray(
            {.id = "tamo", .tooltip = "Tamo", .menu_id = "tray-menu", .menu_on_left_click = false}, {});
    });
    build(std::move(b));
    // The fake loop does not block: run() comes back with kStillRunning once the start is done,
    // and the test then plays the part of the platform by calling it directly.
    EXPECT_EQ(app->run(), FakePlatform::kStillRunning);
    // The whole log is compared, so an extra request fails the test as well as a missing one. The
    // "[ ]" belongs to the item created with check set and shows it unticked.
    EXPECT_EQ(platform.request_log(),
              (Log{"run loop", "create_window main https://chat.tamoapp.ru/", "menu_item open Открыть Tamo",
                   "menu_item autostart Запускать при входе [ ]", "menu tray-menu open,autostart",
                   "tray tamo Tamo menu=tray-menu"}));
    // The window got its page scripts, with this process's key.
    const auto* main = platform.window("main");
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(main->scripts.empty());
    // The position is part of the check: ipc.js has to be the first script the window gets.
    EXPECT_EQ(main->scripts.front().name, "ipc.js");
    bool has_key = false;
    // Searches all scripts, so the test does not depend on which of them carries the key.
    for (const auto& s : main->scripts) has_key = has_key || s.text.find(kKey) != std::string::npos;
    EXPECT_TRUE(has_key);
}

using AppDeathTest = AppTest;

// The suite name ends in DeathTest, which makes googletest run these tests ahead of ordinary
// suites. That matters because death tests start a child process, which is best done before other
// tests have started threads.
TEST_F(AppDeathTest, SetupFailureIsAFatalStop) {
    Builder b;
    b.setup([](AppHandle&) -> Status { return fail("tray icon could not be created"); });
    build(std::move(b));
    // The statement runs in a child process, so only its exit status and stderr can be checked
    // here. The pattern is anchored at both ends: one more line on stderr would fail the test.
    EXPECT_EXIT(app->run(), ::testing::ExitedWithCode(kFatalExitStatus),
                "^Failed to setup app: tray icon could not be created\n$");
}

// A backend that makes its web view after handing out the window (WebView2)
// reports a failure later: the setup hook waits for the web view, so the
// start fails with no tray icon ever shown, and the window destroyed first.
TEST_F(AppDeathTest, AStartWindowsWebViewFailingLaterStopsTheStartWithoutTrayOrWindow) {
    Builder b;
    b.setup([](AppHandle& h) -> Status {
        if (auto st = h.create_menu_item({.id = "quit", .text = "Выйти"}); !st) return st;
        if (auto st = h.create_menu("m", {"quit"}); !st) return st;
        return h.create_tray({.id = "tamo", .menu_id = "m"}, {});
    });
    // Objects changed in the child process are lost to the parent, so the hook reports through
    // stderr. Its line has to come before the fatal message, which proves that the window went
    // first.
    b.on_window_event([this](AppHandle&, const std::string& label, WindowEvent& e) {
        if (e.kind != WindowEvent::Kind::Destroyed) return;
        std::fprintf(stderr, "%s destroyed, tray %s\n", label.c_str(),
                     platform.tray("tamo") == nullptr ? "gone" : "still there");
    });
    build(std::move(b));
    // Set before run(), so that "main" is handed out while its web view is still outstanding.
    platform.set_webviews_pending(true);
    // Each wrong path has its own exit status: 3 means the tray existed before the web view had
    // answered, 4 means that webview_failure() returned instead of ending the process. Only the
    // fatal stop gives kFatalExitStatus.
    EXPECT_EXIT(
        {
            app->run();
            if (platform.tray("tamo") != nullptr) std::_Exit(3);  // the setup hook did not wait
            platform.webview_failure("main", "the web view's controller could not be made: E_FAIL");
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(kFatalExitStatus),
        "^main destroyed, tray gone\nFailed to setup app: the web view's controller could not be made: "
        "E_FAIL\n$");
}

// The setup hook (menus, tray, deep-link listener) runs once the start
// window's web view is ready, and only once.
TEST_F(AppTest, SetupWaitsForTheStartWindowsWebView) {
    int setups = 0;
    Builder b;
    b.setup([&](AppHandle& h) -> Status {
        ++setups;
        if (auto st = h.create_menu_item({.id = "quit", .text = "Выйти"}); !st) return st;
        if (auto st = h.create_menu("m", {"quit"}); !st) return st;
        return h.create_tray({.id = "tamo", .menu_id = "m"}, {});
    });
    build(std::move(b));
    // From here on a window counts as made before its web view is ready, so run() returns with the
    // setup hook still waiting.
    platform.set_webviews_pending(true);
    app->run();
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(platform.tray("tamo"), nullptr);
    platform.webview_ready("main");
    EXPECT_EQ(setups, 1);
    EXPECT_NE(platform.tray("tamo"), nullptr);
    // A repeated report must change nothing: the counter stays at 1, and the hook does not try to
    // create the same menu and tray again.
    platform.webview_ready("main");
    EXPECT_EQ(setups, 1);
}

TEST_F(AppTest, AWindowMadeLaterGoesWhenItsWebViewFailsAndTheRestRunsOn) {
    build(Builder());
    app->run();
    // This window is made after the start has finished, so a failing web view costs only the
    // window itself. The same failure in a start window before setup is a fatal stop.
    ASSERT_TRUE(app->handle().create_window(settings.windows[1]));
    platform.webview_failure("later", "no page scripts");
    EXPECT_FALSE(app->handle().has_window("later"));
    EXPECT_TRUE(app->handle().has_window("main"));
}

TEST_F(AppDeathTest, WindowCreationFailureIsAFatalStopBeforeSetup) {
    Builder b;
    b.setup([](AppHandle&) -> Status {
        // This line exists to be missed: if the hook ran, its text would be on stderr and the
        // anchored pattern below would not match.
        std::fputs("setup ran\n", stderr);
        return {};
    });
    build(std::move(b));
    // Can be set after build(), since building asks nothing of the platform; the failure strikes
    // when run() creates "main".
    platform.fail("create_window", "main", "no web view runtime");
    EXPECT_EXIT(app->run(), ::testing::ExitedWithCode(kFatalExitStatus),
                "^Failed to setup app: no web view runtime\n$");
}

TEST(FatalStop, WritesTheMessageAndEndsAtOnceWithoutExitHandlers) {
    // The exit handler is registered in the child process only. An ordinary exit() would run it
    // and add its line to stderr, which the anchored pattern rejects.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            fatal_stop("failed to run Tamo: broken");
        },
        ::testing::ExitedWithCode(kFatalExitStatus), "^failed to run Tamo: broken\n$");
}

TEST_F(AppTest, HttpInvocationEndToEnd) {
    Log log;
    Builder b;
    b.service("notification", std::make_unique<NamedService>("notification", log));
    build(std::move(b));
    app->run();

    // The returned slot is filled when the reply arrives. NamedService answers at once, so it can
    // be read without running the platform.
    auto ok = platform.page_request("main", request("plugin%3Anotification%7Cnotify"));
    ASSERT_TRUE(ok->has_value());
    // The body is JSON, so a string result keeps its quotes.
    EXPECT_EQ((*ok)->body, R"("notification:notify")");
    EXPECT_EQ(find_header((*ok)->headers, "Tamo-Response"), "ok");
    EXPECT_EQ(find_header((*ok)->headers, "Access-Control-Allow-Origin"), "https://chat.tamoapp.ru");

    // No service named "autostart" is registered here either, yet the text speaks of the ACL: the
    // grant is checked before the service is looked up.
    auto refused = platform.page_request("main", request("plugin%3Aautostart%7Cis_enabled"));
    ASSERT_TRUE(refused->has_value());
    EXPECT_EQ((*refused)->body, R"("Command plugin:autostart|is_enabled not allowed by ACL")");
    EXPECT_EQ(find_header((*refused)->headers, "Tamo-Response"), "error");

    // A frame inside the page, where the web view tells which one asks: the
    // service's own frame as the page, a frame of another site by its own
    // origin, whatever page holds it.
    auto own_frame =
        platform.page_request("main", request("plugin%3Anotification%7Cnotify"), "https://chat.tamoapp.ru");
    ASSERT_TRUE(own_frame->has_value());
    EXPECT_EQ(find_header((*own_frame)->headers, "Tamo-Response"), "ok");
    auto foreign_frame =
        platform.page_request("main", request("plugin%3Anotification%7Cnotify"), "https://example.org");
    // The request still carries the service's own Origin header, so this refusal shows that the
    // frame origin given by the web view outweighs the header.
    ASSERT_TRUE(foreign_frame->has_value());
    EXPECT_EQ(find_header((*foreign_frame)->headers, "Tamo-Response"), "error");
    EXPECT_EQ((*foreign_frame)->body, R"("Command plugin:notification|notify not allowed by ACL")");

    // No dispatcher installed: a granted own command is not found.
    auto own = platform.page_request("main", request("check_native_update"));
    ASSERT_TRUE(own->has_value());
    EXPECT_EQ((*own)->body, R"("Command check_native_update not found")");

    // A wrong key: the request is finished, but without an answer marker.
    testing::internal::CaptureStderr();
    auto dropped = platform.page_request("main", request("plugin%3Anotification%7Cnotify", "wrong"));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dropped->has_value());
    EXPECT_EQ((*dropped)->status, 204);
    EXPECT_FALSE(find_header((*dropped)->headers, "Tamo-Response").has_value());
    // Dropping must leave a trace on stderr, but neither the real key nor the one that was sent
    // may appear in it.
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find(kKey), std::string::npos);
    EXPECT_EQ(err.find("wrong"), std::string::npos);
}

TEST_F(AppTest, MessageChannelInvocationEndToEnd) {
    Log log;
    Builder b;
    b.service("notification", std::make_unique<NamedService>("notification", log));
    build(std::move(b));
    app->run();

    // The key is spliced into the JSON text unescaped, which works because kKey contains only
    // letters and digits.
    const std::string message = R"({"cmd":"plugin:notification|request_permission","callback":5,"error":6,)"
                                R"("options":{"ipcProtocolBlocked":true},"payload":{},"invokeKey":")" +
                                std::string(kKey) + "\"}";
    platform.page_message("main", message);
    // The callback and error ids all differ, so the script that comes back shows which was used: 5
    // for the success above, 8 for this refusal.
    platform.page_message("main", R"({"cmd":"plugin:autostart|enable","callback":7,"error":8,"invokeKey":")" +
                                      std::string(kKey) + "\"}");
    testing::internal::CaptureStderr();
    // A wrong key and a message that is not JSON are both reported on stderr only. Neither may add
    // a script to the list compared below, so ids 9 and 10 never appear there.
    platform.page_message("main",
                          R"({"cmd":"plugin:notification|notify","callback":9,"error":10,"invokeKey":"x"})");
    platform.page_message("main", "garbage");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(
        platform.evaluated("main"),
        (Log{
            R"(window["__TAMO_BRIDGE__"].runCallback(5, "notification:request_permission"))",
            R"(window["__TAMO_BRIDGE__"].runCallback(8, "Command plugin:autostart|enable not allowed by ACL"))"}));
}

TEST_F(AppTest, DispatcherTaskAnswersLaterFromAWorkerThread) {
    std::atomic<bool> release{false};
    Builder b;
    // The return value tells whether the command was recognised, not whether it has been answered.
    // Here true comes back while the reply is still open.
    b.dispatcher([&](AppHandle& h, const Invocation& inv, const Reply& reply) {
        if (inv.command != "install_native_update") return false;
        // The reply is copied into the task because the reference belongs to the dispatcher's
        // call, which ends before the task answers.
        auto st = h.spawn([&release, reply] {
            while (!release.load()) std::this_thread::yield();
            reply.resolve(nlohmann::json{{"done", true}});
        });
        EXPECT_TRUE(st);
        return true;
    });
    build(std::move(b));
    app->run();

    auto slot = platform.page_request("main", request("install_native_update"));
    // The dispatcher returned at once; the task has not answered yet.
    EXPECT_FALSE(slot->has_value());
    // Until this store the task spins, so the empty slot checked above cannot be a matter of
    // timing.
    release = true;
    // Keeps driving the platform while it waits: the answer is given on a worker thread, and a
    // single look could come too early.
    ASSERT_TRUE(platform.run_until([&] { return slot->has_value(); }));
    EXPECT_EQ((*slot)->body, R"({"done":true})");
    EXPECT_EQ(find_header((*slot)->headers, "Tamo-Response"), "ok");
}

TEST_F(AppTest, WindowRequestsFromOtherThreadsRunInOrderOnTheUiThread) {
    build(Builder());
    app->run();
    // Removes the requests made during the start, so the comparison below sees only those of the
    // thread.
    platform.clear_requests();
    AppHandle h = app->handle();
    platform.fail("unminimize", "main", "busy");
    // The handle is copied into the thread. Joining before the checks means that all three
    // requests are queued by then, with none still on its way.
    std::thread([h] {
        EXPECT_TRUE(h.show_window("main"));
        EXPECT_TRUE(h.unminimize_window("main"));  // the post succeeds; the request fails later
        EXPECT_TRUE(h.focus_window("main"));
    }).join();
    // Nothing may reach the platform from the other thread itself; the requests wait for
    // run_pending().
    EXPECT_TRUE(platform.request_log().empty());
    platform.run_pending();
    // The failure in the middle does not hold back the request after it.
    EXPECT_EQ(platform.request_log(), (Log{"show main", "unminimize main (failed)", "focus main"}));

    // On the UI thread the backend's answer comes back directly.
    EXPECT_FALSE(h.unminimize_window("main"));
    // An unknown label is a plain failure too, reported through the return value.
    EXPECT_FALSE(h.show_window("nowhere"));
}

TEST_F(AppTest, WindowEventHookCanKeepAWindowFromClosing) {
    Log seen;
    Builder b;
    // Runs before the platform acts on the event, which is why changing the event can still stop
    // the close. "main" is hidden instead of closed; other windows are left alone.
    b.on_window_event([&](AppHandle& h, const std::string& label, WindowEvent& e) {
        seen.push_back(label + (e.kind == WindowEvent::Kind::CloseRequested ? " close" : " other"));
        if (label == "main" && e.kind == WindowEvent::Kind::CloseRequested) {
            e.prevent_close();
            (void)h.hide_window(label);
        }
    });
    build(std::move(b));
    app->run();
    ASSERT_TRUE(app->handle().create_window(settings.windows[1]));

    EXPECT_TRUE(platform.window_event("main", WindowEvent::Kind::CloseRequested).close_prevented);
    EXPECT_TRUE(app->handle().has_window("main"));
    EXPECT_FALSE(platform.window("main")->visible);

    // The hook leaves this event untouched, so the window really goes.
    EXPECT_FALSE(platform.window_event("later", WindowEvent::Kind::CloseRequested).close_prevented);
    EXPECT_FALSE(app->handle().has_window("later"));
    // "later" is seen twice, once for the request to close and once more for an event of another
    // kind as it goes. "main" stays, so it has a single entry.
    EXPECT_EQ(seen, (Log{"main close", "later close", "later other"}));
}

TEST_F(AppTest, TrayAndMenuEventsReachTheirHandlers) {
    Log seen;
    Builder b;
    b.setup([&](AppHandle& h) -> Status {
        if (auto st = h.create_menu_item({.id = "quit", .text = "Выйти"}); !st) return st;
        if (auto st = h.create_menu("m", {"quit"}); !st) return st;
        // The last argument holds the two handlers, first the menu's, which gets the item's id,
        // then the tray's. They refer to the test's local log, so events may be sent only while
        // the test body runs.
        return h.create_tray(
            {.id = "tamo", .tooltip = "Tamo", .menu_id = "m", .menu_on_left_click = false},
            {[&](const std::string& id) { seen.push_back("menu " + id); },
             [&](const TrayEvent& e) {
                 seen.push_back(std::string("tray ") +
                                (e.kind == TrayEvent::Kind::DoubleClick ? "double" : "click"));
             }});
    });
    build(std::move(b));
    app->run();
    platform.menu_event("quit");
    platform.tray_event("tamo", TrayEvent{.kind = TrayEvent::Kind::DoubleClick});
    // No tray has this id, so the event must reach no handler and leave no line.
    platform.tray_event("other-tray", TrayEvent{});
    EXPECT_EQ(seen, (Log{"menu quit", "tray double"}));

    // The fake platform records the exit code instead of ending the process, which lets the test
    // read it.
    ASSERT_TRUE(app->handle().exit(0));
    EXPECT_EQ(platform.exit_code(), 0);
}

TEST(UiQueue, OneWakePerBatchAndOrderKept) {
    int wakes = 0;
    // The callback stands for waking the UI thread. Returning true says the wake got through; a
    // false would make the post fail.
    UiQueue queue([&] {
        ++wakes;
        return true;
    });
    Log ran;
    ASSERT_TRUE(queue.post([&] { ran.push_back("a"); }));
    // This task posts again while the batch is running. That one must wait for the next batch, or
    // a task that keeps reposting itself could hold the UI thread for ever.
    ASSERT_TRUE(queue.post([&] {
        ran.push_back("b");
        (void)queue.post([&] { ran.push_back("posted while running"); });
    }));
    // The second post finds a wake already outstanding and adds none.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(queue.run_pending(), 2u);
    EXPECT_EQ(ran, (Log{"a", "b"}));
    // The post made by "b" needed a wake of its own, because the first was used up by the batch
    // then running. Without it the third task would sit in the queue unnoticed.
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(queue.run_pending(), 1u);
    EXPECT_EQ(ran.back(), "posted while running");

    queue.close();
    EXPECT_FALSE(queue.post([] {}));
}

TEST(UiQueue, AFailedWakeFailsThePostAndDropsTheTask) {
    bool reachable = false;
    // Reads the flag anew at each post, so the test can make the UI thread reachable halfway
    // through.
    UiQueue queue([&] { return reachable; });
    bool ran = false;
    EXPECT_FALSE(queue.post([&] { ran = true; }));
    // A post that reported failure must leave nothing behind; otherwise the caller would be told
    // no and the task would still run later.
    EXPECT_EQ(queue.run_pending(), 0u);
    reachable = true;
    EXPECT_TRUE(queue.post([&] { ran = true; }));
    EXPECT_EQ(queue.run_pending(), 1u);
    EXPECT_TRUE(ran);
}

TEST(TaskRuntime, ALongTaskDoesNotHoldUpAnother) {
    std::mutex mutex;
    std::condition_variable changed;
    bool second_done = false;
    bool first_saw_second = false;
    {
        // Declared in an inner scope, after the mutex, the condition variable and the flags, so
        // its destructor waits for the tasks while everything they refer to still exists.
        TaskRuntime tasks;
        ASSERT_TRUE(tasks.spawn([&] {
            // Waits for the second task, which can only run beside it. The
            // limit only keeps a broken runtime from hanging the test.
            std::unique_lock lock(mutex);
            // Waiting releases the mutex, which the second task needs to set the flag. The result
            // is the flag's value, so it is also true if the second task came first, and false
            // only if the time ran out.
            first_saw_second = changed.wait_for(lock, std::chrono::seconds(20), [&] { return second_done; });
        }));
        ASSERT_TRUE(tasks.spawn([&] {
            std::lock_guard lock(mutex);
            second_done = true;
            changed.notify_all();
        }));
        // The first task cannot finish before the second has run, so one worker would not be
        // enough.
        EXPECT_GE(tasks.worker_count(), 2u);
        // The destructor waits for both.
    }
    // Read without the lock, as both tasks have ended with the runtime.
    EXPECT_TRUE(first_saw_second);
}

TEST(TaskRuntime, SpawnedTasksRunEvenWhenTheRuntimeEndsFirst) {
    std::atomic<int> ran{0};
    {
        TaskRuntime tasks;
        // The scope ends right after the last spawn, so some tasks may not have started yet. The
        // destructor has to run those as well; dropping them would leave the count below 20.
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(tasks.spawn([&] { ++ran; }));
    }
    EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace tamo::fw
