// The platform skeleton every backend sits behind, driven through the fake:
// what it refuses before a backend hears of it, what it keeps by label, how
// the loop's end takes windows and trays, and the reports of one window's
// web view.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/fake/fake_platform.hpp"
#include "framework/platform_host.hpp"

namespace tamo::fw {
namespace {

using fake::FakePlatform;

// A host that turns reports into lines of text, so that a test can compare their order along with
// their content. The throw flags make a handler fail after it has logged, which separates "the
// report arrived" from "the handler succeeded".
class RecordingHost final : public PlatformHost {
public:
    void on_ipc_request(const WebviewSource& from, HttpRequest request,
                        std::function<void(HttpResponse)> respond) override {
        // Keeps who sent the call as well as the log line, since the page address and frame origin
        // are not part of that line.
        sources.push_back(from);
        log.push_back("ipc " + from.webview_label + " " + request.url);
        respond(HttpResponse{204, {}, {}});
    }
    void on_ipc_message(const WebviewSource& from, std::string message) override {
        sources.push_back(from);
        log.push_back("message " + from.webview_label + " " + message);
    }
    void on_page_load(const std::string& label) override { log.push_back("load " + label); }
    // Just Destroyed and DragDrop leave a line. Other kinds, such as CloseRequested, pass
    // unlogged, but the throw flag applies to them as well.
    void on_window_event(const std::string& label, WindowEvent& event) override {
        if (event.kind == WindowEvent::Kind::Destroyed) log.push_back("destroyed " + label);
        if (event.kind == WindowEvent::Kind::DragDrop) log.push_back("drop " + label);
        if (throw_on_window_event) throw std::runtime_error("handler failed");
    }
    void on_menu_event(const std::string& id) override { log.push_back("menu " + id); }
    void on_tray_event(const std::string& id, const TrayEvent&) override { log.push_back("tray " + id); }
    // The line holds the label, the kind as a number, the paths and the position cut to whole
    // numbers. The expected texts therefore depend on the order of the enum: Enter 0, Over 1, Drop
    // 2, Leave 3.
    void on_drag(const std::string& label, const DragEvent& event) override {
        std::string line = "drag " + label + " " + std::to_string(static_cast<int>(event.kind));
        for (const auto& path : event.paths) line += " " + path;
        log.push_back(line + " @" + std::to_string(static_cast<int>(event.x)) + "," +
                      std::to_string(static_cast<int>(event.y)));
        if (throw_on_drag) throw std::runtime_error("drag handler failed");
    }
    // A small policy: https is allowed, other schemes are refused, and the address "throw:" makes
    // the policy itself fail.
    bool on_navigation_request(const std::string&, const NavigationRequest& request) override {
        if (request.url == "throw:") throw std::runtime_error("policy failed");
        return request.url.starts_with("https://");
    }

    std::vector<std::string> log;
    std::vector<WebviewSource> sources;
    bool throw_on_window_event = false;
    bool throw_on_drag = false;
};

// The address has to be one that parses, because the result of Url::parse is dereferenced without
// a check.
WindowConfig config(const std::string& label) {
    WindowConfig c;
    c.label = label;
    c.url = *Url::parse("https://chat.tamoapp.ru/");
    return c;
}

class PlatformSkeleton : public ::testing::Test {
protected:
    PlatformSkeleton() { platform.set_host(&host); }
    // Runs before the members are destroyed, so the platform no longer has a host to report to
    // while it is taken down.
    ~PlatformSkeleton() override { platform.set_host(nullptr); }

    // Every request that is not a window's own creation, by name.
    std::vector<std::pair<std::string, std::function<Status()>>> requests_on(const std::string& label) {
        // The label is captured by value because the functions are called after this method has
        // returned, when the reference may be gone. this is named next to = since C++20 deprecates
        // capturing it implicitly.
        return {
            {"show", [=, this] { return platform.show_window(label); }},
            {"hide", [=, this] { return platform.hide_window(label); }},
            {"unminimize", [=, this] { return platform.unminimize_window(label); }},
            {"focus", [=, this] { return platform.focus_window(label); }},
            {"destroy", [=, this] { return platform.destroy_window(label); }},
            {"navigate",
             [=, this] { return platform.navigate(label, *Url::parse("https://chat.tamoapp.ru/x")); }},
            {"eval", [=, this] { return platform.evaluate_script(label, "1"); }},
            {"is_visible",
             [=, this]() -> Status {
                 // The answer itself is dropped and just success or error is kept, so that queries
                 // fit the same Status type as the other requests and run in one loop.
                 auto r = platform.is_visible(label);
                 if (!r) return std::unexpected(r.error());
                 return {};
             }},
            {"is_minimized",
             [=, this]() -> Status {
                 auto r = platform.is_minimized(label);
                 if (!r) return std::unexpected(r.error());
                 return {};
             }},
        };
    }

    // Declared before platform, so it outlives the platform that holds a pointer to it.
    RecordingHost host;
    FakePlatform platform;
};

TEST_F(PlatformSkeleton, CallsOffTheUiThreadAreRefusedBeforeTheBackendHearsOfThem) {
    // The window and the check item are created on the UI thread first. The calls below then have
    // a valid target, and the thread is the one reason left to refuse them.
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    ASSERT_TRUE(platform.create_menu_item({.id = "auto", .text = "Auto", .check = true}));
    platform.clear_requests();

    auto calls = requests_on("main");
    calls.emplace_back("create_window", [this] { return platform.create_window(config("other"), {}); });
    calls.emplace_back("menu_item", [this] { return platform.create_menu_item({.id = "x", .text = "X"}); });
    calls.emplace_back("set_checked", [this] { return platform.set_checked("auto", true); });
    calls.emplace_back("menu", [this] { return platform.create_menu("m", {"auto"}); });
    calls.emplace_back("tray", [this] { return platform.create_tray({.id = "t"}); });
    for (const auto& [name, call] : calls) {
        // Starts empty, so that a call which stored no result is told apart from one that was
        // refused.
        std::optional<Status> result;
        std::thread([&] { result = call(); }).join();
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(*result) << name;
        EXPECT_EQ(result->error().message, "called off the UI thread") << name;
    }
    // The log was cleared after the setup, so an empty one shows that no refused call got through
    // to the backend.
    EXPECT_TRUE(platform.request_log().empty());

    // What any thread may do.
    std::optional<Status> posted;
    // post is the way in from other threads: work handed over this way does not need its caller to
    // be on the UI thread.
    std::thread([&] { posted = platform.post([] {}); }).join();
    EXPECT_TRUE(*posted);
}

// The exit code is the skeleton's, whatever the backend: the first one asked
// for stands, and an exit asked for before the loop runs means the loop never
// starts.
TEST_F(PlatformSkeleton, AnExitBeforeTheLoopEndsItAtOnceWithTheFirstCode) {
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    platform.clear_requests();
    host.log.clear();
    // Both calls succeed, but the second does not replace the first: run returns 5, not 6.
    ASSERT_TRUE(platform.exit(5));
    ASSERT_TRUE(platform.exit(6));
    bool started = false;
    // The function passed to run is the one called once the loop is going. Here it must not be
    // called, and the code comes back straight away.
    EXPECT_EQ(platform.run([&] { started = true; }), 5);
    EXPECT_FALSE(started);
    EXPECT_EQ(host.log, std::vector<std::string>{"destroyed main"}) << "the windows went with it";
    EXPECT_EQ(platform.request_log(), std::vector<std::string>{"destroy main"})
        << "the backend's loop was neither run nor asked to quit";
    EXPECT_EQ(platform.exit_code(), 5);

    // Once run has returned, an exit is an error instead of being accepted without effect, and the
    // stored code is no longer open to change.
    const auto late = platform.exit(0);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the event loop has ended");
    EXPECT_EQ(platform.run([&] { started = true; }), 5) << "a second run only says the code";
    EXPECT_FALSE(started);
}

TEST_F(PlatformSkeleton, AnExitWhileTheLoopRunsReachesTheBackendOnceAndTheFirstCodeStands) {
    // Both exits are accepted, the second one from another thread, which exit allows. The
    // backend's log still shows a single "exit 3", so the later request stops in the skeleton.
    const int code = platform.run([&] {
        EXPECT_TRUE(platform.exit(3));
        std::thread([&] { EXPECT_TRUE(platform.exit(4)); }).join();
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(platform.request_log(), (std::vector<std::string>{"run loop", "exit 3"}));
}

TEST_F(PlatformSkeleton, AnExitTheBackendCannotPassOnLeavesTheCodeOpen) {
    // The code is settled only when the backend takes the request. exit(3) fails and leaves no
    // trace, so the later exit(4) decides; had the failed call kept its code, run would return 3.
    platform.fail("exit", "*", "the loop cannot be reached");
    const int code = platform.run([&] {
        EXPECT_FALSE(platform.exit(3));
        platform.clear_failures();
        EXPECT_TRUE(platform.exit(4));
    });
    EXPECT_EQ(code, 4);
}

TEST_F(PlatformSkeleton, UnknownAndClosedWindowsAreRefusedAndTheLabelCanBeUsedAgain) {
    for (const auto& [name, call] : requests_on("nope")) {
        auto st = call();
        ASSERT_FALSE(st) << name;
        // These two requests address the web view, not the window, and so have their own wording
        // for an unknown label.
        const bool webview = name == "navigate" || name == "eval";
        EXPECT_EQ(st.error().message, webview ? "no web view nope" : "no window nope") << name;
    }
    EXPECT_TRUE(platform.request_log().empty());

    EXPECT_FALSE(platform.create_window(config(""), {}));
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    EXPECT_FALSE(platform.create_window(config("main"), {})) << "a live window under the same label";

    // RecordingHost does nothing to prevent the close, so the window is gone at once and requests
    // for it are refused from here on.
    platform.window_event("main", WindowEvent::Kind::CloseRequested);  // nobody keeps it
    EXPECT_EQ(platform.window("main"), nullptr);
    EXPECT_FALSE(platform.show_window("main"));
    // The closed window's record is released by queued work, so the queue is run before the label
    // is used again.
    platform.run_pending();  // the skeleton lets go of the closed window
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    EXPECT_TRUE(platform.show_window("main"));
    // Each successful create_window loads its page and gives one "load main"; the refused attempts
    // add no line.
    EXPECT_EQ(host.log, (std::vector<std::string>{"load main", "destroyed main", "load main"}));
}

TEST_F(PlatformSkeleton, MenuAndTrayDefinitionsAreCheckedBeforeTheBackend) {
    // These definitions provide what the table needs: taken ids, a plain item and an item with a
    // check mark. The log is cleared afterwards so that it shows just what the refused calls do.
    ASSERT_TRUE(platform.create_menu_item({.id = "open", .text = "Open"}));
    ASSERT_TRUE(platform.create_menu_item({.id = "auto", .text = "Auto", .check = true}));
    ASSERT_TRUE(platform.create_menu("menu", {"open", "auto"}));
    ASSERT_TRUE(platform.create_tray({.id = "tray", .menu_id = "menu"}));
    platform.clear_requests();

    const struct {
        const char* what;
        std::function<Status()> call;
        const char* message;
    } refused[] = {
        {"item without id", [this] { return platform.create_menu_item({.text = "X"}); },
         "a menu item needs an id"},
        {"item id taken", [this] { return platform.create_menu_item({.id = "open"}); },
         "a menu item with id open exists"},
        {"mark of an unknown item", [this] { return platform.set_checked("nope", true); },
         "no menu item nope"},
        {"mark of a plain item", [this] { return platform.set_checked("open", true); },
         "the menu item open has no check mark"},
        {"menu id taken", [this] { return platform.create_menu("menu", {}); }, "a menu with id menu exists"},
        {"menu of an unknown item",
         [this] {
             // One of the two items exists. A single unknown id is enough to refuse the whole
             // menu.
             return platform.create_menu("m2", {"open", "nope"});
         },
         "no menu item nope"},
        {"tray without id", [this] { return platform.create_tray({}); }, "a tray needs an id"},
        {"tray id taken", [this] { return platform.create_tray({.id = "tray"}); },
         "a tray with id tray exists"},
        {"tray of an unknown menu", [this] { return platform.create_tray({.id = "t2", .menu_id = "nope"}); },
         "no menu nope"},
    };
    for (const auto& c : refused) {
        auto st = c.call();
        ASSERT_FALSE(st) << c.what;
        EXPECT_EQ(st.error().message, c.message) << c.what;
    }
    EXPECT_TRUE(platform.request_log().empty());

    // The same request that was refused for a plain item works for a check item, and the new state
    // can be read back.
    ASSERT_TRUE(platform.set_checked("auto", true));
    EXPECT_TRUE(platform.menu_item("auto")->checked);
}

TEST_F(PlatformSkeleton, ABackendFailureLeavesNothingBehind) {
    // Makes the fake backend refuse one named request for one id, with the given text. The
    // skeleton must hand that text on unchanged and must not keep the label or id; otherwise the
    // second attempts below would be refused as duplicates.
    platform.fail("create_window", "main", "no runtime");
    platform.fail("tray", "tray", "no notification area");
    auto window = platform.create_window(config("main"), {});
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "no runtime");
    EXPECT_FALSE(platform.create_tray({.id = "tray"}));
    platform.clear_failures();
    EXPECT_TRUE(platform.create_window(config("main"), {})) << "the label was not taken";
    EXPECT_TRUE(platform.create_tray({.id = "tray"})) << "the id was not taken";
}

TEST_F(PlatformSkeleton, ShutdownDestroysWindowsWithdrawsTraysAndRefusesNewOnes) {
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    ASSERT_TRUE(platform.create_window(config("other"), {}));
    ASSERT_TRUE(platform.create_tray({.id = "tray"}));
    // Drops the "load" lines from creating the windows, leaving just what shutdown reports.
    host.log.clear();

    platform.shutdown();
    EXPECT_EQ(host.log, (std::vector<std::string>{"destroyed main", "destroyed other"}));
    EXPECT_EQ(platform.tray("tray"), nullptr);
    // New windows get the same refusal as an exit that comes after the loop, so shutdown counts as
    // the loop's end even though run was not called.
    auto window = platform.create_window(config("late"), {});
    ASSERT_FALSE(window);
    EXPECT_EQ(window.error().message, "the event loop has ended");
    EXPECT_FALSE(platform.create_tray({.id = "late"}));
    EXPECT_FALSE(platform.show_window("main"));
}

TEST_F(PlatformSkeleton, AThrowingHostDoesNotReachTheBackend) {
    ASSERT_TRUE(platform.create_window(config("main"), {}));
    // The exception is caught between the host and the backend. A handler that failed is treated
    // as one that did not object, so the window still closes.
    host.throw_on_window_event = true;
    // The window closes although the handler failed before it could keep it.
    EXPECT_NO_THROW(platform.window_event("main", WindowEvent::Kind::CloseRequested));
    EXPECT_EQ(platform.window("main"), nullptr);
}

// One window's web view as a backend drives it.
class WebviewReports : public ::testing::Test {
protected:
    // The view reports through the sink, not to the host directly, which lets a test take the host
    // away and put it back. The sink is declared before the view because the view is constructed
    // from it.
    WebviewReports() { sink.set(&host); }

    RecordingHost host;
    HostSink sink;
    WebviewHost view{sink, "main"};
};

TEST_F(WebviewReports, TheRequestingPageIsTheLastCommittedDocument) {
    // An address change counts only once a document has been committed by page_load_started, so
    // this one is ignored and the page address stays empty.
    view.page_address_changed("https://chat.tamoapp.ru/early");
    EXPECT_EQ(view.page_url(), "") << "no document has committed yet";

    view.page_load_started("https://chat.tamoapp.ru/");
    view.page_address_changed("https://chat.tamoapp.ru/#chat");  // same document, new address
    // The last two arguments say which frame sent the message: its origin and whether it is the
    // main frame. They are passed on beside the page address and do not replace it.
    view.channel_message("hello", "https://chat.tamoapp.ru", true);
    view.ipc_request(HttpRequest{"POST", "tamoipc://localhost/x", {}, {}}, std::nullopt, [](HttpResponse) {});

    ASSERT_EQ(host.sources.size(), 2u);
    // Both routes, message and request, must carry the same labels and the current address,
    // including the fragment set after loading.
    for (const auto& from : host.sources) {
        EXPECT_EQ(from.window_label, "main");
        EXPECT_EQ(from.webview_label, "main");
        EXPECT_EQ(from.page_url, "https://chat.tamoapp.ru/#chat");
    }
    EXPECT_EQ(host.sources[0].frame_origin, "https://chat.tamoapp.ru");
    EXPECT_EQ(host.sources[0].main_frame, true);
    // An unknown origin stays unknown; it is not filled in from the page address, which could
    // belong to a different frame.
    EXPECT_EQ(host.sources[1].frame_origin, std::nullopt) << "the backend could not tell";
    EXPECT_EQ(host.log, (std::vector<std::string>{"load main", "message main hello",
                                                  "ipc main tamoipc://localhost/x"}));
}

TEST_F(WebviewReports, RequestsWithoutAHostAreAnsweredAndNavigationDecisionsFailClosed) {
    sink.set(nullptr);
    std::optional<HttpResponse> answer;
    // The answer must come although nobody handles the request: the page would otherwise wait for
    // it without end. The view itself gives status 500.
    view.ipc_request(HttpRequest{"POST", "tamoipc://localhost/x", {}, {}}, std::nullopt,
                     [&](HttpResponse r) { answer = std::move(r); });
    ASSERT_TRUE(answer.has_value()) << "a request is always answered";
    EXPECT_EQ(answer->status, 500);
    EXPECT_TRUE(view.navigation_requested({.url = "https://anything.test/"})) << "no host: no policy";

    sink.set(&host);
    // With a host set, its policy decides: https passes and ftp does not. An exception from the
    // policy counts as a refusal, unlike the case of no host at all, where navigation goes ahead.
    EXPECT_TRUE(view.navigation_requested({.url = "https://chat.tamoapp.ru/"}));
    EXPECT_FALSE(view.navigation_requested({.url = "ftp://chat.tamoapp.ru/"}));
    EXPECT_FALSE(view.navigation_requested({.url = "throw:"})) << "a failing policy approves nothing";
}

TEST_F(WebviewReports, EveryDragStepReachesTheHostAndOnlyADropReachesTheWindow) {
    // A failing drag handler keeps neither the window's event nor later steps.
    host.throw_on_drag = true;
    // The four steps follow a drag in and out, then a drop. Each one is logged before the handler
    // throws, so all of them appearing proves that a failure does not stop the next step.
    view.drag(DragEvent{.kind = DragEvent::Kind::Enter, .paths = {"/tmp/a.txt", "/tmp/b c"}, .x = 3, .y = 4});
    view.drag(DragEvent{.kind = DragEvent::Kind::Over, .x = 5, .y = 6});
    view.drag(DragEvent{.kind = DragEvent::Kind::Leave});
    view.drag(DragEvent{.kind = DragEvent::Kind::Drop, .paths = {"/tmp/a.txt"}, .x = 7, .y = 8});
    // The drop gives two lines: "drag main 2" from on_drag and then "drop main" from the window
    // event, which arrives although on_drag has just thrown. Leave was given no position and shows
    // as @0,0.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"drag main 0 /tmp/a.txt /tmp/b c @3,4", "drag main 1 @5,6",
                                        "drag main 3 @0,0", "drag main 2 /tmp/a.txt @7,8", "drop main"}));
}

}  // namespace
}  // namespace tamo::fw
