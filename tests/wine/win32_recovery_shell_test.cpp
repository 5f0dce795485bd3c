// The real shell beside the stand-in WebView2 runtime in "with-loader", when
// its page cannot be had: a navigation of the service's page that fails, and
// engine processes that die. The stand-in fails them on its page script's
// word (stand_in_webview_loader.cpp) and records what the shell does about
// it: its own page (loaded from a string, with the page scripts out), the
// page loaded again, the web view made again.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "stand_in_webview.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

const std::string kRoot = TAMO_SERVICE_ROOT;

std::string navigate_line(const std::string& uri) {
    return R"({"event":"navigate","uri":")" + uri + R"("})";
}

bool starts(const std::string& line, const std::string& prefix) {
    return line.starts_with(prefix);
}

// The index of the first line from `from` on that starts with `prefix`, or
// the end.
std::size_t first_from(const std::vector<std::string>& lines, std::size_t from, const std::string& prefix) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (starts(lines[i], prefix)) return i;
    }
    return lines.size();
}

// The invocation key in the page scripts the shell added first.
std::string page_key(const std::vector<std::string>& lines) {
    const std::string marker = R"(const KEY = \")";
    for (const auto& line : lines) {
        if (!starts(line, R"({"event":"addScript")")) continue;
        const auto at = line.find(marker);
        if (at == std::string::npos) continue;
        const auto begin = at + marker.size();
        return line.substr(begin, line.find('\\', begin) - begin);
    }
    return {};
}

class ShellRecovers : public ::testing::Test {
protected:
    void TearDown() override {
        shell_.reset();
        DeleteFileW(log_.c_str());
        DeleteFileW(script_.c_str());
    }

    void start_with_script(const std::string& script) {
        DeleteFileW(log_.c_str());
        std::ofstream(std::filesystem::path(script_), std::ios::binary | std::ios::trunc) << script;
        shell_.emplace(test_folder() + L"\\with-loader\\tamo.exe", L"");
    }
    void stop() { shell_.reset(); }
    std::vector<std::string> record() const { return stand_in_webview_record(log_); }

    // Waits until a line from `from` on starts with `prefix`; its index.
    std::optional<std::size_t> wait_for(std::size_t from, const std::string& prefix) const {
        for (DWORD waited = 0; waited < kDeadlineMs; waited += 50) {
            const auto lines = record();
            const std::size_t at = first_from(lines, from, prefix);
            if (at < lines.size()) return at;
            Sleep(50);
        }
        return std::nullopt;
    }

    // The own page was shown after line `from`, from a string and without
    // any of the page scripts: its text offers to try again and holds no
    // invocation key. Its index.
    std::optional<std::size_t> own_page_after(std::size_t from) {
        const auto shown = wait_for(from, R"({"event":"navigateToString")");
        if (!shown) {
            ADD_FAILURE() << "no own page";
            return std::nullopt;
        }
        const auto loaded = wait_for(*shown, R"({"event":"loaded")");
        const auto lines = record();
        const std::string& html = lines[*shown];
        EXPECT_NE(html.find("Повторить"), std::string::npos) << html;
        const std::string key = page_key(lines);
        EXPECT_FALSE(key.empty()) << "no key in the page scripts";
        if (!key.empty()) {
            EXPECT_EQ(html.find(key), std::string::npos) << "the own page holds the key";
        }
        EXPECT_EQ(html.find("<script"), std::string::npos) << html;
        EXPECT_LT(first_from(lines, from, R"({"event":"removeScript","id":")"), *shown)
            << "the page scripts were not taken out first";
        if (loaded) {
            EXPECT_EQ(lines[*loaded], R"({"event":"loaded","uri":"about:blank","scripts":[]})")
                << "page scripts ran in the own page";
        } else {
            ADD_FAILURE() << "the own page did not load";
        }
        return shown;
    }

    // `uri` was loaded after line `from` with the page scripts back in place.
    void page_loaded_after(std::size_t from, const std::string& uri) {
        const auto navigated = wait_for(from, navigate_line(uri));
        ASSERT_TRUE(navigated) << "not loaded again: " << uri;
        const auto loaded = wait_for(*navigated, R"({"event":"loaded","uri":")" + uri + "\"");
        ASSERT_TRUE(loaded) << uri;
        const auto lines = record();
        EXPECT_EQ(lines[*loaded].find(R"("scripts":[])"), std::string::npos)
            << "the page loaded without its scripts: " << lines[*loaded];
    }

    const std::wstring log_ = test_folder() + L"\\webview-recovery.log";
    const std::wstring script_ = test_folder() + L"\\webview-recovery.script";
    const ScopedEnvironment log_variable_{L"TAMO_STANDIN_WEBVIEW_LOG", log_};
    const ScopedEnvironment script_variable_{L"TAMO_STANDIN_WEBVIEW_SCRIPT", script_};
    std::optional<RunningProgram> shell_;
};

// Each way the service's page can fail to come shows the shell's page, and
// the page itself comes again by the pauses alone (the first is 2 s); a
// cancelled navigation (the shell's own refusals among them) is left alone.
TEST_F(ShellRecovers, AFailedLoadOfThePageShowsTheOwnPageAndThePageComesAgain) {
    struct Case {
        const char* failure;  // the stand-in's words
        bool own_page;
    };
    const Case cases[] = {
        {"CANNOT_CONNECT", true}, {"HOST_NAME_NOT_RESOLVED", true}, {"TIMEOUT", true},
        {"DISCONNECTED", true},   {"CERTIFICATE_IS_INVALID", true}, {"UNKNOWN 500", true},
        {"UNKNOWN 503", true},    {"OPERATION_CANCELED", false},    {"UNKNOWN 404", false},
    };
    const std::string target = kRoot + "c/general";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        start_with_script(std::string("navigation-fails ") + c.failure + "\nnavigate " + target + " user\n");
        const auto failed = wait_for(0, R"({"event":"navigationFailed")");
        ASSERT_TRUE(failed) << "the navigation did not fail";
        if (c.own_page) {
            const auto shown = own_page_after(*failed);
            ASSERT_TRUE(shown);
            page_loaded_after(*shown, target);
        } else {
            // The recovery would have been asked for before the script ends.
            ASSERT_TRUE(wait_for(*failed, R"({"event":"scriptEnd"})"));
            const auto lines = record();
            EXPECT_EQ(first_from(lines, 0, R"({"event":"navigateToString")"), lines.size());
        }
        stop();
    }
}

// A web process gone loads the page again; the browser process gone makes
// the web view again (its environment, its controller, its scripts) and then
// loads the page; a frame's process is the frame's own; one report that the
// web process does not answer (a long script, a busy machine) reloads
// nothing: the grace has not passed.
TEST_F(ShellRecovers, AFailedProcessBringsThePageBack) {
    struct Case {
        const char* kind;
        bool made_again;
        bool loaded_again;
    };
    const Case cases[] = {
        {"render", false, true},
        {"unresponsive", false, false},
        {"browser", true, true},
        {"frame", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        start_with_script(std::string("process-failed ") + c.kind + "\n");
        const auto failed = wait_for(0, R"({"event":"processFailed")");
        ASSERT_TRUE(failed) << "no process failed";
        if (c.loaded_again) page_loaded_after(*failed, kRoot);
        const auto lines = record();
        if (c.made_again) {
            const std::size_t closed = first_from(lines, *failed, R"({"event":"close")");
            const std::size_t environment = first_from(lines, closed, R"({"event":"environment")");
            const std::size_t navigated = first_from(lines, environment, navigate_line(kRoot));
            EXPECT_LT(closed, lines.size()) << "the old controller was not closed";
            EXPECT_LT(environment, lines.size()) << "no environment made again";
            EXPECT_LT(navigated, lines.size()) << "the page was not loaded in the new web view";
            EXPECT_LT(first_from(lines, environment, R"({"event":"addScript")"), navigated);
            EXPECT_LT(
                first_from(lines, environment, R"({"event":"addFilter","uri":"http://tamoipc.localhost/*")"),
                navigated);
        } else {
            EXPECT_EQ(first_from(lines, *failed, R"({"event":"close")"), lines.size());
        }
        if (!c.loaded_again) {
            ASSERT_TRUE(wait_for(*failed, R"({"event":"scriptEnd"})"));
            const auto later = record();
            EXPECT_EQ(first_from(later, *failed, navigate_line(kRoot)), later.size());
        }
        stop();
    }
}

// The runtime repeats its report while the web process hangs: once the
// grace (15 s from the first report) has passed, the page is loaded again.
TEST_F(ShellRecovers, AWebProcessStillUnresponsiveAfterTheGraceLoadsThePageAgain) {
    start_with_script(
        "process-failed unresponsive\nwait 8000\nprocess-failed unresponsive\nwait 8000\n"
        "process-failed unresponsive\n");
    const auto first = wait_for(0, R"({"event":"processFailed")");
    ASSERT_TRUE(first);
    const auto second = wait_for(*first + 1, R"({"event":"processFailed")");
    ASSERT_TRUE(second);
    // Within the grace nothing was loaded again.
    auto lines = record();
    EXPECT_EQ(first_from(lines, *first, navigate_line(kRoot)), lines.size());
    const auto third = wait_for(*second + 1, R"({"event":"processFailed")");
    ASSERT_TRUE(third);
    page_loaded_after(*third, kRoot);
}

// A navigation the runtime turns into a download ends as "aborted" after
// DownloadStarting: the page stays, no own page, nothing tried again (a
// pause longer than the first retry's passes).
TEST_F(ShellRecovers, ANavigationThatBecomesADownloadKeepsThePage) {
    const std::string target = kRoot + "files/report.pdf";
    start_with_script("navigation-downloads\nnavigate " + target + " user\nwait 3500\n");
    const auto download = wait_for(0, R"({"event":"downloadStarting")");
    ASSERT_TRUE(download) << "the download was not started";
    const auto failed = wait_for(*download, R"({"event":"navigationFailed")");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(wait_for(*failed, R"({"event":"scriptEnd"})"));
    const auto lines = record();
    EXPECT_EQ(first_from(lines, 0, R"({"event":"navigateToString")"), lines.size())
        << "an own page was shown";
    EXPECT_EQ(first_from(lines, *failed, navigate_line(target)), lines.size())
        << "the download was tried again";
    EXPECT_TRUE(shell_->running());
}

// The browser process goes and the web view cannot be made again: the shell
// keeps running, on its own page drawn without the engine, whose
// "Повторить" tries to make the web view once more.
TEST_F(ShellRecovers, AFailedRemakeAfterTheBrowserWentLeavesTheShellOnItsOwnPage) {
    const ScopedEnvironment fail{L"TAMO_STANDIN_WEBVIEW_FAIL", L"environment-after-browser"};
    start_with_script("process-failed browser\n");
    const auto failed = wait_for(0, R"({"event":"processFailed")");
    ASSERT_TRUE(failed);
    const auto remade = wait_for(*failed, R"({"event":"environment")");
    ASSERT_TRUE(remade) << "no attempt to make the web view again";
    const HWND window = wait_for_window(*shell_, L"TamoWindow", L"Tamo");
    ASSERT_NE(window, nullptr) << "the shell's window is gone";
    HWND button = nullptr;
    bool words = false;
    for (DWORD waited = 0; waited < kDeadlineMs && button == nullptr; waited += 100) {
        for (const auto& child : children_of(window)) {
            if (child.class_name == L"Button" && child.text == L"Повторить") button = child.window;
            if (child.class_name == L"Static" && child.text.find(L"Tamo") != std::wstring::npos) words = true;
        }
        if (button == nullptr) Sleep(100);
    }
    ASSERT_NE(button, nullptr) << "no own page with \"Повторить\"";
    EXPECT_TRUE(words);
    EXPECT_TRUE(shell_->running()) << "the shell stopped";

    const std::size_t before = record().size();
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    EXPECT_TRUE(wait_for(before, R"({"event":"environment")")) << "\"Повторить\" did not try again";
    EXPECT_TRUE(shell_->running());
}

// Three failures within a minute: the own page stays and nothing is loaded
// by itself (a pause longer than the first retry's passes); the user's
// "try again" on it loads the page, its scripts put back first.
TEST_F(ShellRecovers, ABurstOfFailuresStopsAtTheOwnPageUntilTheUserRetries) {
    start_with_script(
        "process-failed render\nwait 500\nprocess-failed render\nwait 500\n"
        "process-failed render\nwait 3500\nnavigate " +
        kRoot + " user\n");
    const auto third = [&]() -> std::optional<std::size_t> {
        std::optional<std::size_t> at = 0;
        for (int n = 0; n < 3 && at; ++n) at = wait_for(*at + (n > 0 ? 1 : 0), R"({"event":"processFailed")");
        return at;
    }();
    ASSERT_TRUE(third) << "three process failures were not raised";
    const auto shown = own_page_after(*third);
    ASSERT_TRUE(shown);
    const auto retried = wait_for(*shown, R"({"event":"navigationStarting","uri":")" + kRoot + "\"");
    ASSERT_TRUE(retried);
    auto lines = record();
    EXPECT_GT(first_from(lines, *third, R"({"event":"navigate")"), *retried)
        << "loaded by itself after the burst";
    // The user's retry: the document is not made before the scripts are back.
    EXPECT_NE(lines[*retried].find(R"("cancelled":true)"), std::string::npos) << lines[*retried];
    page_loaded_after(*retried, kRoot);
    lines = record();
    // (The stand-in records a navigation's start once the handlers are done,
    // so the scripts' return is recorded before it.)
    EXPECT_LT(first_from(lines, *shown, R"({"event":"addScript")"),
              first_from(lines, *retried, navigate_line(kRoot)));
}

}  // namespace
}  // namespace tamo::platform::win32::testing
