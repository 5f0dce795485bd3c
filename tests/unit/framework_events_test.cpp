// The event bus on its own, and the page's listeners through the granted
// event commands of a running application.
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/access_table.hpp"
#include "framework/builder.hpp"
#include "framework/event_bus.hpp"
#include "framework/fake/fake_platform.hpp"

namespace tamo::fw {
namespace {

using Delivered = std::vector<std::pair<std::string, std::string>>;  // web view, script

// Delivery to program listeners is synchronous: emit calls them on its own thread, so their
// effects can be read as soon as it returns. The event is emitted from a second thread because on
// the registering thread the two ids would be equal either way.
TEST(EventBus, ProgramListenersRunOnTheEmittingThreadBeforeEmitReturns) {
    EventBus bus;
    std::vector<std::string> seen;
    std::thread::id listener_thread;
    auto id = bus.listen("tamo-update-progress", [&](const Event& e) {
        listener_thread = std::this_thread::get_id();
        seen.push_back(e.payload);
    });
    ASSERT_TRUE(id);
    // Registered under another name; the single entry expected in seen shows that names keep
    // listeners apart.
    ASSERT_TRUE(bus.listen("other", [&](const Event&) { seen.push_back("other"); }));

    std::thread::id emitter;
    // The join comes before the checks below: it orders the writes to seen, emitter and
    // listener_thread before this thread's reads, which would otherwise race.
    std::thread([&] {
        emitter = std::this_thread::get_id();
        ASSERT_TRUE(bus.emit("tamo-update-progress", R"({"event":"progress","chunkLength":1})"));
        // Already delivered: the listener ran inside emit.
        EXPECT_EQ(seen.size(), 1u);
    }).join();
    EXPECT_EQ(listener_thread, emitter);
    EXPECT_EQ(seen, std::vector<std::string>{R"({"event":"progress","chunkLength":1})"});

    bus.unlisten(*id);
    // Emitting still succeeds once the listener is gone; it just reaches nobody, so seen stays at
    // one entry.
    ASSERT_TRUE(bus.emit("tamo-update-progress", "null"));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(EventBus, ListenerMayUnlistenItselfAndEmitAgain) {
    EventBus bus;
    int calls = 0;
    std::uint32_t id = 0;
    // id is declared beforehand because the lambda captures it by reference. It is read during
    // emit, by which time the assignment has been made, so e.id can be compared with it.
    id = *bus.listen("a", [&](const Event& e) {
        ++calls;
        EXPECT_EQ(e.id, id);
        bus.unlisten(id);
        // This emit runs nested inside the outer one. The unlisten above takes effect at once, so
        // the nested event finds no listener and calls stays at 1.
        ASSERT_TRUE(bus.emit("a", "1"));  // no deadlock, no second call
    });
    ASSERT_TRUE(bus.emit("a", "0"));
    EXPECT_EQ(calls, 1);
}

TEST(EventBus, EventNames) {
    EventBus bus;
    // The accepted names are made of ASCII letters, digits and the signs - _ : and /. The name
    // ends up between quotes in the script text built for a page, as the expected scripts in the
    // next test show.
    for (const char* good : {"tamo-update-progress", "deep-link://new-url", "a_b:c/d", "X9"}) {
        EXPECT_TRUE(bus.emit(good, "null")) << good;
        EXPECT_TRUE(bus.listen(good, [](const Event&) {})) << good;
    }
    // All three entry points, emit, listen and listen_page, have to refuse each of these, so a bad
    // name can neither be sent nor waited for.
    for (const char* bad : {"", "a b", "a.b", "a\"b", "ä", "a;b", "<x>"}) {
        EXPECT_FALSE(bus.emit(bad, "null")) << bad;
        EXPECT_FALSE(bus.listen(bad, [](const Event&) {})) << bad;
        EXPECT_FALSE(bus.listen_page("main", bad, 1)) << bad;
    }
}

// Two numbers belong to a page listener. The one passed in, such as 10, is the callback that
// runCallback starts; the one returned by listen_page is the listener id and goes into the event
// object. Calls for the same web view are joined with ";" in the order of registration, and the
// script goes to the function given to the bus's constructor.
TEST(EventBus, PageListenersGetOneScriptPerWebView) {
    Delivered delivered;
    EventBus bus(
        [&](const std::string& webview, std::string script) { delivered.emplace_back(webview, script); });
    const auto a1 = *bus.listen_page("main", "progress", 10);
    const auto a2 = *bus.listen_page("main", "progress", 11);
    const auto b1 = *bus.listen_page("side", "progress", 20);
    // A listener for a different event in the same web view: callback 30 has to be absent from
    // side_script.
    ASSERT_TRUE(bus.listen_page("side", "other", 30));

    // The payload is JSON text and is put into the script as it stands, so {"n":1} arrives in the
    // page as an object and not as a string.
    ASSERT_TRUE(bus.emit("progress", R"({"n":1})"));
    const std::string main_script =
        R"(window["__TAMO_BRIDGE__"].runCallback(10, {"event":"progress","id":)" + std::to_string(a1) +
        R"(,"payload":{"n":1}});window["__TAMO_BRIDGE__"].runCallback(11, {"event":"progress","id":)" +
        std::to_string(a2) + R"(,"payload":{"n":1}}))";
    const std::string side_script = R"(window["__TAMO_BRIDGE__"].runCallback(20, {"event":"progress","id":)" +
                                    std::to_string(b1) + R"(,"payload":{"n":1}}))";
    EXPECT_EQ(delivered, (Delivered{{"main", main_script}, {"side", side_script}}));

    delivered.clear();
    // "main" has two listeners for this event and still gets nothing, because emit_to restricts
    // delivery to the named web view.
    ASSERT_TRUE(bus.emit_to("side", "progress", "2"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, "side");

    delivered.clear();
    bus.unlisten_page("main", "progress", a1);
    bus.unlisten_page("side", "progress", a2);  // another web view's listener: not removed
    bus.clear_page("side");
    // What is left is a2 alone. a1 was removed by its own web view, the request for a2 came under
    // the wrong label, and clear_page dropped both listeners of "side". So "main" gets a script
    // with callback 11 and without 10.
    ASSERT_TRUE(bus.emit("progress", "3"));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, "main");
    EXPECT_EQ(delivered[0].second.find("runCallback(10"), std::string::npos);
    EXPECT_NE(delivered[0].second.find("runCallback(11"), std::string::npos);

    delivered.clear();
    // With no listener there is no script at all, not an empty one.
    ASSERT_TRUE(bus.emit("nobody-listens", "4"));
    EXPECT_TRUE(delivered.empty());
}

// The page in the main window, talking to a running application.
class PageEvents : public ::testing::Test {
protected:
    // Builds an application with one window at the service address, an access table made from the
    // pattern for that address, and the matching origin for IPC. run returns kStillRunning while
    // the application stays alive, so each test moves the UI thread's work along itself with
    // run_pending or run_until.
    void SetUp() override {
        auto pattern = UrlPattern::parse("https://chat.tamoapp.ru/*");
        ASSERT_TRUE(pattern);
        AppSettings settings;
        WindowConfig main;
        main.label = "main";
        main.url = *Url::parse("https://chat.tamoapp.ru/");
        settings.windows = {main};
        settings.access = app::shell_access_table(*pattern);
        settings.ipc_origins = {"https://chat.tamoapp.ru"};
        auto built = Builder().invoke_key("key").build(platform, settings);
        ASSERT_TRUE(built) << built.error().message;
        app = std::move(*built);
        ASSERT_EQ(app->run(), fake::FakePlatform::kStillRunning);
    }

    // The page's invoke over the IPC protocol; returns the marker and body.
    std::pair<std::string, std::string> invoke(const std::string& command, const nlohmann::json& args) {
        // The command is part of the URL path, so callers pass it percent-encoded:
        // plugin%3Aevent%7Clisten means plugin:event|listen. The key is the one SetUp gives to
        // invoke_key.
        HttpRequest r{"POST",
                      "http://tamoipc.localhost/" + command,
                      {{"Content-Type", "application/json"},
                       {"Tamo-Callback", "1"},
                       {"Tamo-Error", "2"},
                       {"Tamo-Invoke-Key", "key"}},
                      args.dump()};
        auto slot = platform.page_request("main", r);
        // Queued UI work is run before the slot is read. "pending" then means that no answer came,
        // and "none" that an answer came without a marker, so neither can be mistaken for "ok" or
        // "error".
        platform.run_pending();
        if (!slot->has_value()) return {"pending", ""};
        auto marker = find_header((*slot)->headers, "Tamo-Response");
        return {marker ? std::string(*marker) : "none", (*slot)->body};
    }

    // Declared before app, which is built on it: members are destroyed in reverse order, so the
    // application goes while its platform still exists.
    fake::FakePlatform platform;
    std::unique_ptr<App> app;
};

TEST_F(PageEvents, ServicePageListensAndReceivesEvents) {
    auto [marker, body] =
        invoke("plugin%3Aevent%7Clisten", {{"event", "tamo-update-progress"}, {"handler", 77}});
    ASSERT_EQ(marker, "ok") << body;
    // The body of a successful listen is the listener id as a JSON number; it is needed below both
    // for the expected script and for unlisten.
    const auto id = nlohmann::json::parse(body).get<std::uint32_t>();

    // The program's own listener sees it too, on the emitting thread.
    std::atomic<int> program_calls{0};
    ASSERT_TRUE(
        app->handle().events().listen("tamo-update-progress", [&](const Event&) { ++program_calls; }));

    // Emitted from a task thread: delivered to the page through the UI thread.
    std::thread([&] {
        ASSERT_TRUE(app->handle().events().emit("tamo-update-progress", R"({"event":"finished"})"));
        EXPECT_EQ(program_calls.load(), 1);
    }).join();
    // The emit has returned, yet nothing has been evaluated: the program's listener ran at once,
    // while the page's script waits until the UI thread's work is run.
    EXPECT_TRUE(platform.evaluated("main").empty());
    ASSERT_TRUE(platform.run_until([&] { return !platform.evaluated("main").empty(); }));
    EXPECT_EQ(platform.evaluated("main"),
              std::vector<std::string>{
                  R"(window["__TAMO_BRIDGE__"].runCallback(77, {"event":"tamo-update-progress","id":)" +
                  std::to_string(id) + R"(,"payload":{"event":"finished"}}))"});

    auto [unmarker, unbody] =
        invoke("plugin%3Aevent%7Cunlisten", {{"event", "tamo-update-progress"}, {"eventId", id}});
    EXPECT_EQ(unmarker, "ok") << unbody;
    // The size stays 1 from the first event: after unlisten, the second one produces no script for
    // the page.
    ASSERT_TRUE(app->handle().events().emit("tamo-update-progress", "null"));
    platform.run_pending();
    EXPECT_EQ(platform.evaluated("main").size(), 1u);
}

TEST_F(PageEvents, ANewDocumentStartsWithoutListeners) {
    ASSERT_EQ(invoke("plugin%3Aevent%7Clisten", {{"event", "tamo-update-progress"}, {"handler", 5}}).first,
              "ok");
    // Callback 5 belonged to the document that is being replaced. The new page is on the same
    // host, so it is the change of document, not of origin, that drops the listener.
    platform.load_page("main", "https://chat.tamoapp.ru/other");
    ASSERT_TRUE(app->handle().events().emit("tamo-update-progress", "1"));
    platform.run_pending();
    EXPECT_TRUE(platform.evaluated("main").empty());
}

TEST_F(PageEvents, OnlyListenAndUnlistenAreGranted) {
    // The refusal body is a JSON string, which is why quotes stand inside the raw literal. The
    // message names the command in its decoded form.
    EXPECT_EQ(invoke("plugin%3Aevent%7Cemit", {{"event", "e"}, {"payload", 1}}),
              std::make_pair(std::string("error"),
                             std::string(R"("Command plugin:event|emit not allowed by ACL")")));
    EXPECT_EQ(invoke("plugin%3Aevent%7Cemit_to", {{"target", "main"}, {"event", "e"}}),
              std::make_pair(std::string("error"),
                             std::string(R"("Command plugin:event|emit_to not allowed by ACL")")));
    // Bad arguments are the command's own error.
    auto [marker, body] = invoke("plugin%3Aevent%7Clisten", {{"event", "tamo-update-progress"}});
    EXPECT_EQ(marker, "error");
    EXPECT_NE(body.find("invalid args `handler`"), std::string::npos) << body;
    // An event name that is not a string ends in an error too. Just the marker is compared, so the
    // test does not fix which check refuses it.
    EXPECT_EQ(invoke("plugin%3Aevent%7Clisten", {{"event", 7}, {"handler", 1}}).first, "error");

    // Another host in the same window may not listen either.
    platform.load_page("main", "https://evil.example/");
    EXPECT_EQ(invoke("plugin%3Aevent%7Clisten", {{"event", "e"}, {"handler", 1}}).second,
              R"("Command plugin:event|listen not allowed by ACL")");
}

// The shell's own events stay its own: the deep-link broadcast (every
// address a later start was given) cannot be heard by the page.
TEST_F(PageEvents, OnlyTheProgressEventCanBeHeard) {
    // The third name contains a space, which the bus itself would refuse. It gets the same ACL
    // answer as the two well-formed ones, so access is decided before the name is judged.
    for (const char* event : {"deep-link://new-url", "e", "bad name"}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(invoke("plugin%3Aevent%7Clisten", {{"event", event}, {"handler", 9}}),
                  std::make_pair(std::string("error"),
                                 std::string(R"("Command plugin:event|listen not allowed by ACL")")));
        EXPECT_EQ(invoke("plugin%3Aevent%7Cunlisten", {{"event", event}, {"eventId", 1}}),
                  std::make_pair(std::string("error"),
                                 std::string(R"("Command plugin:event|unlisten not allowed by ACL")")));
    }
    // The program may emit these names freely; the limits above apply to the page's commands.
    // Nothing is evaluated, because none of the refused calls left a listener behind.
    ASSERT_TRUE(app->handle().events().emit("deep-link://new-url", R"(["tamo://chat/abc"])"));
    ASSERT_TRUE(app->handle().events().emit("e", "1"));
    platform.run_pending();
    EXPECT_TRUE(platform.evaluated("main").empty());
}

}  // namespace
}  // namespace tamo::fw
