// The shell's own behaviour on the fake platform: start-up and the setup
// hook, the window hook, show_main_window, the tray and its menu.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_window.hpp"
#include "app/tray.hpp"
#include "app_fixture.hpp"

namespace tamo::testing {
namespace {

using Strings = std::vector<std::string>;
using fw::TrayEvent;
using fw::WindowEvent;

class ShellStart : public ShellFixture {};

TEST_F(ShellStart, CreatesTheWindowThenTheTrayInOrder) {
    start();
    EXPECT_EQ(requests(), (Strings{
                              "run loop",
                              "create_window main " + root(),
                              "watch_network system",
                              "menu_item open Открыть Tamo",
                              "menu_item autostart Запускать при входе [ ]",
                              "menu_item quit Выйти",
                              "menu tray open,autostart,quit",
                              "tray tamo Tamo menu=tray",
                          }));
    const auto* tray = platform->tray("tamo");
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->desc.menu_on_left_click);
    EXPECT_EQ(tray->desc.tooltip, "Tamo");
    EXPECT_EQ(session.releases, 0);
    EXPECT_TRUE(session.claimed);
}

struct MarkCase {
    std::string name;
    Result<bool> enabled;
    std::string item;
};

class CheckMarkAtStart : public ShellFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(CheckMarkAtStart, FollowsLaunchAtLogin) {
    autostart_enabled = GetParam().enabled;
    start();
    const auto log = requests();
    EXPECT_NE(std::find(log.begin(), log.end(), GetParam().item), log.end()) << GetParam().item;
}

INSTANTIATE_TEST_SUITE_P(
    States, CheckMarkAtStart,
    ::testing::Values(MarkCase{"enabled", true, "menu_item autostart Запускать при входе [x]"},
                      MarkCase{"disabled", false, "menu_item autostart Запускать при входе [ ]"},
                      MarkCase{"failing", fail("Access is denied. (os error 5)"),
                               "menu_item autostart Запускать при входе [ ]"}),
    [](const auto& tp) { return tp.param.name; });

class ShellRunning : public ShellFixture {
protected:
    void SetUp() override {
        start();
        platform->clear_requests();
    }
    fw::AppHandle handle() { return app->handle(); }
};

TEST_F(ShellRunning, CloseOfMainIsCancelledAndHides) {
    auto event = platform->window_event("main", WindowEvent::Kind::CloseRequested);
    EXPECT_TRUE(event.close_prevented);
    EXPECT_EQ(requests(), (Strings{"hide main"}));
    EXPECT_FALSE(platform->window("main")->visible);

    // A failed hide still keeps the window.
    platform->fail("hide", "main", "gone");
    auto again = platform->window_event("main", WindowEvent::Kind::CloseRequested);
    EXPECT_TRUE(again.close_prevented);
}

// With no host showing the tray icon, a hidden window could not be
// reached again, nor the program ended: closing ends it. Once a host shows
// the icon, closing hides again.
TEST_F(ShellRunning, CloseEndsTheProgramWhileNoHostShowsTheTrayAndHidesOnceOneDoes) {
    platform->set_tray_shown(false);
    auto event = platform->window_event("main", WindowEvent::Kind::CloseRequested);
    EXPECT_TRUE(event.close_prevented);
    platform->run_pending();
    EXPECT_EQ(platform->exit_code(), 0);
    // Ended, not hidden.
    EXPECT_EQ(requests(), (Strings{"exit 0"}));
}

TEST_F(ShellRunning, CloseHidesAgainOnceAHostShowsTheTray) {
    platform->set_tray_shown(false);
    platform->set_tray_shown(true);
    auto event = platform->window_event("main", WindowEvent::Kind::CloseRequested);
    EXPECT_TRUE(event.close_prevented);
    EXPECT_EQ(requests(), (Strings{"hide main"}));
    EXPECT_FALSE(platform->exit_code().has_value());
}

TEST_F(ShellRunning, EveryOtherWindowEventIsIgnored) {
    using K = WindowEvent::Kind;
    for (K kind : {K::Destroyed, K::Resized, K::Moved, K::Focused, K::Unfocused, K::ScaleFactorChanged,
                   K::ThemeChanged, K::DragDrop}) {
        auto event = platform->window_event("main", kind);
        EXPECT_FALSE(event.close_prevented);
    }
    // A close request of another window (label compared exactly).
    for (const char* label : {"Main", "main ", "other"}) {
        WindowEvent event;
        app::on_window_event(handle(), label, event);
        EXPECT_FALSE(event.close_prevented) << label;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(ShellRunning, ShowMainWindowRunsEveryStepInOrderDespiteFailures) {
    platform->set_minimized("main", true);
    (void)platform->hide_window("main");
    platform->clear_requests();
    platform->fail("show", "main", "busy");
    platform->fail("unminimize", "main", "busy");
    app::show_main_window(handle());
    EXPECT_EQ(requests(), (Strings{"show main (failed)", "unminimize main (failed)", "focus main"}));

    platform->clear_failures();
    platform->clear_requests();
    app::show_main_window(handle());
    EXPECT_EQ(requests(), shown_sequence());
    EXPECT_TRUE(platform->window("main")->visible);
    EXPECT_FALSE(platform->window("main")->minimized);
}

TEST_F(ShellRunning, TrayClicksThatShowTheWindow) {
    using K = TrayEvent::Kind;
    using B = TrayEvent::Button;
    using S = TrayEvent::ButtonState;
    struct Case {
        K kind;
        B button;
        S state;
        bool shows;
    } cases[] = {
        {K::Click, B::Left, S::Up, true},         {K::Click, B::Left, S::Down, false},
        {K::Click, B::Right, S::Up, false},       {K::Click, B::Right, S::Down, false},
        {K::Click, B::Middle, S::Up, false},      {K::DoubleClick, B::Left, S::Up, true},
        {K::DoubleClick, B::Right, S::Up, false}, {K::DoubleClick, B::Middle, S::Up, false},
        {K::Enter, B::Left, S::Up, false},        {K::Move, B::Left, S::Up, false},
        {K::Leave, B::Left, S::Up, false},
    };
    for (const auto& c : cases) {
        platform->clear_requests();
        TrayEvent event;
        event.kind = c.kind;
        event.button = c.button;
        event.state = c.state;
        platform->tray_event("tamo", event);
        EXPECT_EQ(requests(), c.shows ? shown_sequence() : Strings{})
            << static_cast<int>(c.kind) << "/" << static_cast<int>(c.button) << "/"
            << static_cast<int>(c.state);
    }
}

TEST_F(ShellRunning, OpenShowsUnknownIdsDoNothing) {
    platform->menu_event("open");
    EXPECT_EQ(requests(), shown_sequence());
    platform->clear_requests();
    for (const char* id : {"Open", "open ", "", "quit2", "tamo"}) platform->menu_event(id);
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(platform->exit_code().has_value());
}

TEST_F(ShellRunning, AutostartToggleMarksTheOutcome) {
    struct Case {
        std::string name;
        Result<bool> was;
        bool op_fails;
        std::string op;
        std::string mark;
    } cases[] = {
        {"off_enable_ok", false, false, "enable", "true"},
        {"off_enable_fails", false, true, "enable", "false"},
        {"on_disable_ok", true, false, "disable", "false"},
        {"on_disable_fails", true, true, "disable", "true"},
        {"unknown_enable_ok", fail("denied (os error 5)"), false, "enable", "true"},
        {"unknown_enable_fails", fail("denied (os error 5)"), true, "enable", "false"},
    };
    for (const auto& c : cases) {
        autostart->calls.clear();
        autostart->is_enabled_result = c.was;
        autostart->enable_result = c.op_fails ? Status(fail("x (os error 5)")) : Status{};
        autostart->disable_result = c.op_fails ? Status(fail("x (os error 2)")) : Status{};
        platform->clear_requests();
        platform->menu_event("autostart");
        EXPECT_EQ(autostart->calls, (Strings{"is_enabled", c.op})) << c.name;
        EXPECT_EQ(requests(), (Strings{"set_checked autostart " + c.mark})) << c.name;
    }
    // A failure to set the mark is ignored.
    platform->fail("set_checked", "autostart", "no");
    platform->menu_event("autostart");
}

// A start whose configuration has no window: everything that needs `main`
// quietly does nothing.
class ShellWithoutWindow : public ShellFixture {
protected:
    void before_build() override { shell.config.windows.clear(); }
};

TEST_F(ShellWithoutWindow, ShowMainWindowDoesNothing) {
    start();
    platform->clear_requests();
    app::show_main_window(app->handle());
    platform->menu_event("open");
    EXPECT_TRUE(requests().empty());
}

TEST_F(ShellRunning, QuitAsksTheLoopToExitWithZero) {
    platform->menu_event("quit");
    EXPECT_EQ(platform->exit_code(), 0);
}

TEST_F(ShellRunning, QuitCleansUpAndExitsWhenTheLoopCannotBeReached) {
    platform->fail("exit", "0", "loop gone");
    EXPECT_EXIT(platform->menu_event("quit"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tamo::testing
