// The Win32 platform in this process: the loop and the way other threads
// reach it, window creation and close requests, menus. The shell test drives
// the same pieces from outside, as whole processes.
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/win32_platform.hpp"

namespace tamo::platform::win32 {
namespace {

// The events go into a plain vector without a lock, so the tests read it only on the thread that
// runs the loop, inside run or after it has returned.
class RecordingHost final : public fw::PlatformHost {
public:
    void on_ipc_request(const fw::WebviewSource&, fw::HttpRequest,
                        std::function<void(fw::HttpResponse)>) override {}
    void on_ipc_message(const fw::WebviewSource&, std::string) override {}
    void on_page_load(const std::string&) override {}
    // The event comes by reference: prevent_close marks it, and the platform reads the answer once
    // this callback returns. Kinds other than these two leave no record.
    void on_window_event(const std::string& label, fw::WindowEvent& event) override {
        if (event.kind == fw::WindowEvent::Kind::CloseRequested) {
            events.push_back(label + " close");
            if (keep_open) event.prevent_close();
        }
        if (event.kind == fw::WindowEvent::Kind::Destroyed) events.push_back(label + " destroyed");
    }
    void on_menu_event(const std::string& id) override { events.push_back("menu " + id); }
    void on_tray_event(const std::string& id, const fw::TrayEvent&) override {
        events.push_back("tray " + id);
    }

    // Read at each close request, so a test can change the answer while the loop runs and the next
    // WM_CLOSE follows it.
    bool keep_open = true;
    std::vector<std::string> events;
};

// What fills the windows here: nothing to see and no page, so that the loop,
// the windows and the menus are what is under test.
class BlankContent final : public WindowContent {
public:
    void resize(const RECT&) override {}
    void focus() override {}
    Status navigate(const std::string&) override { return {}; }
    // The window test compares this text word for word, to show that the content's own error comes
    // back through the platform unchanged.
    Status evaluate_script(const std::string&) override { return fail("no page here"); }
};

Win32PlatformOptions blank_options() {
    Win32PlatformOptions options;
    options.make_content = [](HWND, const fw::WindowConfig&, const std::vector<fw::PageScript>&,
                              fw::WebviewHost&) -> Result<std::unique_ptr<WindowContent>> {
        return std::make_unique<BlankContent>();
    };
    return options;
}

// Every window gets the title "Test" whatever its label, so a search by title cannot tell "main"
// from "other".
fw::WindowConfig window_config(const std::string& label) {
    fw::WindowConfig config;
    config.label = label;
    config.url = *Url::parse("https://example.test/");
    config.title = "Test";
    config.width = 400;
    config.height = 300;
    config.focused = false;
    return config;
}

// FindWindowW searches the top-level windows of the whole desktop, so the process id is compared
// too: a window of another process with the same title must not count as ours.
bool own_window_exists(const wchar_t* title) {
    HWND found = FindWindowW(L"TamoWindow", title);
    DWORD pid = 0;
    if (found != nullptr) GetWindowThreadProcessId(found, &pid);
    return found != nullptr && pid == GetCurrentProcessId();
}

TEST(Win32Loop, OtherThreadsReachTheLoopInOrderAndEndIt) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform) << platform.error().message;
    const DWORD ui_thread = GetCurrentThreadId();
    std::vector<int> ran;
    bool all_on_ui_thread = true;
    std::thread worker;
    // run blocks until exit and returns its code. The worker is started from the start callback
    // and captures locals by reference, which holds because it is joined before they go out of
    // scope.
    const int code = (*platform)->run([&] {
        worker = std::thread([&] {
            for (int i = 0; i < 50; ++i) {
                // i is captured by value since the task runs later, when the counter may have
                // moved on.
                ASSERT_TRUE((*platform)->post([&, i] {
                    ran.push_back(i);
                    // ran and this flag are written only inside posted tasks, so they need no lock
                    // as long as those tasks run on one thread, which is what the flag checks.
                    all_on_ui_thread = all_on_ui_thread && GetCurrentThreadId() == ui_thread;
                }));
            }
            // Queued behind the 50 numbered tasks. If the exit overtook any of them, ran would
            // hold fewer than 50 entries.
            ASSERT_TRUE((*platform)->post([&] { (void)(*platform)->exit(3); }));
        });
    });
    worker.join();
    EXPECT_EQ(code, 3);
    // Asserted, not just expected: the loop below indexes up to 49 and would read past the end of
    // a shorter vector.
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(all_on_ui_thread);

    // The loop is over: nothing more is taken, and that is said.
    EXPECT_FALSE((*platform)->post([] {}));
    EXPECT_FALSE((*platform)->exit(0));
}

TEST(Win32Loop, WhatIsPostedBeforeTheLoopRunsOnceItStarts) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform);
    std::vector<std::string> ran;
    // Joined at once, so "early" is in the queue before "exit" is posted; without the join the two
    // could swap places.
    std::thread([&] { ASSERT_TRUE((*platform)->post([&] { ran.push_back("early"); })); }).join();
    ASSERT_TRUE((*platform)->post([&] {
        ran.push_back("exit");
        (void)(*platform)->exit(0);
    }));
    // The start callback comes ahead of tasks queued before run was called, hence "start" first
    // although "early" was posted earlier.
    EXPECT_EQ((*platform)->run([&] { ran.push_back("start"); }), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"start", "early", "exit"}));
}

TEST(Win32Loop, AnExitBeforeTheLoopMeansItNeverStarts) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform);
    // Before the loop, a repeated exit still succeeds but changes nothing: run returns 5, not 6.
    // After the loop has ended, exit fails instead.
    ASSERT_TRUE((*platform)->exit(5));
    ASSERT_TRUE((*platform)->exit(6));  // the first code stands
    bool started = false;
    EXPECT_EQ((*platform)->run([&] { started = true; }), 5);
    EXPECT_FALSE(started);
}

TEST(Win32Windows, CloseIsARequestAndTheLoopsEndDestroysWhatIsLeft) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform);
    RecordingHost host;
    (*platform)->set_host(&host);
    auto& p = **platform;
    const int code = p.run([&] {
        ASSERT_TRUE(p.create_window(window_config("main"), {}));
        EXPECT_FALSE(p.create_window(window_config("main"), {})) << "a second window under one label";
        // value_or picks the answer that fails the check, so an error from is_visible cannot pass
        // as the expected result: false here, true after the hide.
        ASSERT_TRUE(p.is_visible("main").value_or(false));
        HWND window = FindWindowW(L"TamoWindow", L"Test");
        ASSERT_NE(window, nullptr);

        // Kept: the host refused the close, so the window stays.
        SendMessageW(window, WM_CLOSE, 0, 0);
        // SendMessageW to a window of the same thread calls its window procedure directly, so the
        // host has already answered by the time this line runs.
        EXPECT_TRUE(IsWindow(window));
        ASSERT_TRUE(p.hide_window("main"));
        EXPECT_FALSE(p.is_visible("main").value_or(true));
        ASSERT_TRUE(p.show_window("main"));
        ASSERT_TRUE(p.navigate("main", *Url::parse("https://example.test/?chat=1")));
        const auto script = p.evaluate_script("main", "1");
        ASSERT_FALSE(script) << "the content's failure did not come back";
        EXPECT_EQ(script.error().message, "no page here");

        // Let go: the window is destroyed and the label is free again.
        host.keep_open = false;
        // Now two windows carry the title "Test", and the search below may return either of them.
        ASSERT_TRUE(p.create_window(window_config("other"), {}));
        // The window found is destroyed by this close; the other one is left open for the loop's
        // end to destroy.
        SendMessageW(FindWindowW(L"TamoWindow", L"Test"), WM_CLOSE, 0, 0);
        (void)p.post([&] { (void)p.exit(0); });
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(own_window_exists(L"Test"));
    // Whichever window the second close hit, every window is gone and each
    // destruction was reported once.
    const auto count = [&](const std::string& text) {
        return std::count(host.events.begin(), host.events.end(), text);
    };
    EXPECT_EQ(count("main destroyed"), 1);
    EXPECT_EQ(count("other destroyed"), 1);
    // Two WM_CLOSE were sent, one refused and one granted. The window destroyed at the loop's end
    // is not asked, so it adds a "destroyed" entry but no "close".
    EXPECT_EQ(count("main close") + count("other close"), 2);
}

TEST(Win32Windows, AWindowWhoseContentFailsLeavesNothing) {
    Win32PlatformOptions options;
    // The maker is handed an HWND, so the window already exists when the content fails and
    // create_window has to take it down again before it returns the error.
    options.make_content = [](HWND, const fw::WindowConfig&, const std::vector<fw::PageScript>&,
                              fw::WebviewHost&) -> Result<std::unique_ptr<WindowContent>> {
        return fail("no runtime here");
    };
    auto platform = Win32Platform::create(std::move(options));
    ASSERT_TRUE(platform);
    RecordingHost host;
    (*platform)->set_host(&host);
    auto& p = **platform;
    p.run([&] {
        auto created = p.create_window(window_config("main"), {});
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().message, "no runtime here");
        EXPECT_FALSE(own_window_exists(L"Test"));
        // The label must be unknown again too, not left pointing at a window that is gone.
        EXPECT_FALSE(p.show_window("main"));
        (void)p.exit(0);
    });
    // A window that was never handed out is not reported as destroyed either.
    EXPECT_TRUE(host.events.empty());
}

TEST(Win32Menus, ItemsMenusAndCheckMarks) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform);
    auto& p = **platform;
    p.run([&] {
        ASSERT_TRUE(p.create_menu_item({.id = "open", .text = "Open"}));
        ASSERT_TRUE(p.create_menu_item({.id = "auto", .text = "Auto", .check = true, .checked = false}));
        EXPECT_FALSE(p.create_menu_item({.id = "open", .text = "Again"}));
        // One unknown item refuses the whole menu. The next line uses the same menu id and
        // succeeds, so the failed attempt must not keep the id taken.
        EXPECT_FALSE(p.create_menu("menu", {"open", "missing"}));
        ASSERT_TRUE(p.create_menu("menu", {"open", "auto"}));
        EXPECT_TRUE(p.set_checked("auto", true));
        EXPECT_FALSE(p.set_checked("open", true)) << "not a check item";
        EXPECT_FALSE(p.set_checked("missing", true));
        EXPECT_FALSE(p.create_tray({.id = "t", .menu_id = "no-such-menu"}));
        (void)p.exit(0);
    });
}

TEST(Win32Platform, CallsOffTheUiThreadAreRefused) {
    auto platform = Win32Platform::create(blank_options());
    ASSERT_TRUE(platform);
    Status from_worker;
    // The thread that created the platform counts as the UI thread even though run is never called
    // here. The refusal has to come back at once: a call that waited for the loop would never
    // return, and neither would the join.
    std::thread([&] { from_worker = (*platform)->create_window(window_config("main"), {}); }).join();
    ASSERT_FALSE(from_worker);
    EXPECT_EQ(from_worker.error().message, "called off the UI thread");
}

}  // namespace
}  // namespace tamo::platform::win32
