// The real shell with its web view host, beside the stand-in WebView2 runtime
// in "with-loader": what the host gives the runtime before the first page,
// and where the page may go. The stand-in records every call and plays a
// small page script (stand_in_webview_loader.cpp); the system's https handler
// is a stand-in that writes down what it was asked to open.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32_text.hpp"
#include "process_runner.hpp"
#include "stand_in_webview.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

const std::string kRoot = TAMO_SERVICE_ROOT;
const std::string kOrigin = kRoot.substr(0, kRoot.size() - 1);
const std::string kIpc = "http://tamoipc.localhost/";

// The recorded answer to a scripted request: from its status on.
std::string answer_to(const std::vector<std::string>& lines, std::size_t nth) {
    std::size_t seen = 0;
    for (const auto& l : lines) {
        if (!l.starts_with(R"({"event":"response")")) continue;
        if (seen++ == nth) return l.substr(l.find(R"("status")"));
    }
    return {};
}

std::string navigate_line(const std::string& uri) {
    return R"({"event":"navigate","uri":")" + uri + R"("})";
}

// The index of the first line that starts with `prefix`, or the end.
std::size_t first(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.starts_with(prefix); }) -
        lines.begin());
}

class ShellWithWebview : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileW(log_.c_str());
        DeleteFileW(opened_.c_str());
        std::ofstream(std::filesystem::path(script_), std::ios::binary | std::ios::trunc)
            << "request POST " << kIpc << "plugin%3Anotification%7Cis_permission_granted " << kOrigin
            << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n"
            << "request POST " << kIpc << "plugin%3Aautostart%7Cenable " << kOrigin
            << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n"
            << "request POST " << kIpc << "plugin%3Anotification%7Cis_permission_granted https://example.org"
            << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n"
            << "navigate https://example.org/elsewhere user\n"
               "newwindow tamo://channel/news user\n"
               "drag C:\\\\Users\\\\u\\\\Фото\\\\снег.jpg\n"
               "navigate tamo://chat/abc user\n";
    }
    void TearDown() override {
        shell_.reset();
        DeleteFileW(log_.c_str());
        DeleteFileW(script_.c_str());
        DeleteFileW(opened_.c_str());
    }

    std::wstring shell_path() const { return test_folder() + L"\\with-loader\\tamo.exe"; }
    void start(const std::wstring& arguments = {}) { shell_.emplace(shell_path(), arguments); }
    bool recorded(const std::string& line) const {
        return wait_for_stand_in_webview_line(log_, line, kDeadlineMs);
    }
    std::vector<std::string> record() const { return stand_in_webview_record(log_); }

    const std::wstring log_ = test_folder() + L"\\webview-shell.log";
    const std::wstring script_ = test_folder() + L"\\webview-shell.script";
    const std::wstring opened_ = test_folder() + L"\\webview-shell-opened.txt";
    const ScopedEnvironment log_variable_{L"TAMO_STANDIN_WEBVIEW_LOG", log_};
    const ScopedEnvironment script_variable_{L"TAMO_STANDIN_WEBVIEW_SCRIPT", script_};
    const ScopedEnvironment opened_variable_{L"TAMO_STAND_IN_RECORD", opened_};
    const UrlHandlerOverride browser_{L"\"" + test_folder() + L"\\tamo_stand_in_installer.exe\" \"%1\""};
    std::optional<RunningProgram> shell_;
};

TEST_F(ShellWithWebview, ScriptsAndSettingsComeBeforeTheServicePageAndThePageStaysOnTheService) {
    start();
    ASSERT_TRUE(recorded(R"({"event":"scriptEnd"})")) << "the page script did not run to its end";
    ASSERT_TRUE(recorded(navigate_line(kRoot + "?chat=abc"))) << "the deep link in the page did not navigate";
    const auto lines = record();

    // The environment: the profile under LocalAppData, the browser the
    // shell was built against, no extensions.
    const std::string& environment = lines.front();
    EXPECT_TRUE(environment.starts_with(R"({"event":"environment")")) << environment;
    EXPECT_NE(environment.find(R"(AppData\\Local\\ru.tamoapp.tamo")"), std::string::npos) << environment;
    EXPECT_NE(environment.find(R"("targetCompatibleBrowserVersion":"143.0.3650.58")"), std::string::npos)
        << environment;
    // The browser's arguments, exactly: one space between them, nothing else.
    EXPECT_NE(environment.find(R"("additionalBrowserArguments":"--disable-features=msWebOOUI,msPdfOOUI,)"
                               R"(msSmartScreenProtection --autoplay-policy=no-user-gesture-required",)"),
              std::string::npos)
        << environment;

    // Every page script and setting before the first navigation, which goes
    // to the service's page.
    const std::size_t navigate = first(lines, R"({"event":"navigate")");
    ASSERT_LT(navigate, lines.size());
    EXPECT_EQ(lines[navigate], navigate_line(kRoot));
    const std::size_t scripts = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(navigate),
                      [](const std::string& l) { return l.starts_with(R"({"event":"addScript")"); }));
    EXPECT_GT(scripts, 0u);
    EXPECT_EQ(first(lines, R"({"event":"addScript")") < navigate, true);
    for (std::size_t i = navigate; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].starts_with(R"({"event":"addScript")"))
            << "a script after the first navigation";
        EXPECT_FALSE(lines[i].starts_with(R"({"event":"setting")")) << "a setting after the first navigation";
    }
    EXPECT_LT(first(lines, R"({"event":"addFilter","uri":"http://tamoipc.localhost/*")"), navigate);

    // The page's invocations over the IPC protocol, through the same bridge,
    // access policy and key check as everywhere: allowed, refused by the
    // access table with its text, and from a document of another origin.
    const std::string allowed = answer_to(lines, 0);
    EXPECT_TRUE(allowed.starts_with(R"("status":200)")) << allowed;
    EXPECT_TRUE(allowed.ends_with(R"("body":"true"})")) << allowed;
    const std::string refused = answer_to(lines, 1);
    EXPECT_NE(refused.find("Command plugin:autostart|enable not allowed by ACL"), std::string::npos)
        << refused;
    const std::string foreign = answer_to(lines, 2);
    EXPECT_NE(foreign.find("Command plugin:notification|is_permission_granted not allowed by ACL"),
              std::string::npos)
        << foreign;

    // Another origin: cancelled in the window, opened by the system's
    // handler for https.
    EXPECT_LT(
        first(
            lines,
            R"({"event":"navigationStarting","uri":"https://example.org/elsewhere","userInitiated":true,"redirected":false,"cancelled":true})"),
        lines.size());
    const auto opened = wait_for_file(opened_);
    ASSERT_TRUE(opened) << "nothing was handed to the browser";
    EXPECT_NE(opened->find("\"https://example.org/elsewhere\""), std::string::npos) << *opened;

    // A new window is never made; a deep link in it or in the page goes the
    // deep-link way.
    EXPECT_LT(
        first(lines, R"({"event":"newWindow","uri":"tamo://channel/news","deferred":false,"handled":true)"),
        lines.size());
    EXPECT_LT(first(lines, navigate_line(kRoot + "c/news")), lines.size());
    EXPECT_LT(
        first(
            lines,
            R"({"event":"navigationStarting","uri":"tamo://chat/abc","userInitiated":true,"redirected":false,"cancelled":true})"),
        lines.size());

    // A file dragged onto the browser's window meets the shell's drop
    // target, which answers copy at every step; the browser's own (and so
    // the page) hears nothing of it.
    EXPECT_LT(
        first(
            lines,
            R"({"event":"drag","target":"other","enterEffect":1,"overEffect":1,"dropEffect":1,"browserCalls":0})"),
        lines.size());
}

// Waits for `line` among the record's lines from index `from` on.
bool recorded_after(const std::wstring& log, std::size_t from, const std::string& line) {
    for (DWORD waited = 0; waited < kDeadlineMs; waited += 50) {
        const auto lines = stand_in_webview_record(log);
        if (lines.size() > from &&
            std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), line) != lines.end()) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

TEST_F(ShellWithWebview, ClosingHidesTheWebviewAndALaterStartBringsBackTheSamePage) {
    start();
    ASSERT_TRUE(recorded(R"({"event":"scriptEnd"})"));
    ASSERT_TRUE(recorded(navigate_line(kRoot + "?chat=abc")));
    const auto shown = windows_of(shell_->id(), L"TamoWindow", L"Tamo");
    ASSERT_EQ(shown.size(), 1u);
    const std::size_t before = record().size();

    PostMessageW(shown.front(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(recorded_after(log_, before, R"({"event":"visible","value":false})"))
        << "the web view was not hidden";
    EXPECT_TRUE(windows_of(shell_->id(), L"TamoWindow", L"Tamo").empty());

    RunningProgram later(shell_path(), L"");
    EXPECT_EQ(later.wait(), 0u);
    ASSERT_TRUE(recorded_after(log_, before, R"({"event":"visible","value":true})"))
        << "the web view was not shown";
    // The same page all along: nothing loaded again, the browser not closed.
    const auto lines = record();
    for (std::size_t i = before; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].starts_with(R"({"event":"navigate")")) << lines[i];
        EXPECT_FALSE(lines[i].starts_with(R"({"event":"close")")) << lines[i];
    }
}

TEST_F(ShellWithWebview, ALaterStartsLinkNavigatesTheRunningShellsWebview) {
    start();
    ASSERT_TRUE(recorded(R"({"event":"scriptEnd"})"));
    RunningProgram later(shell_path(), L"tamo://chat/xyz");
    EXPECT_EQ(later.wait(), 0u) << "the later start did not hand over and end";
    EXPECT_TRUE(recorded(navigate_line(kRoot + "?chat=xyz")));
}

// The page's service and shared workers reach the IPC address through
// filters by request source: their requests are answered by the shell, none
// goes on to the network. The camera and microphone are granted to the
// service's page without a prompt; other permissions keep the runtime's own
// answer.
TEST_F(ShellWithWebview, WorkersRequestsAreAnsweredByTheShellAndTheServiceGetsTheCamera) {
    std::ofstream(std::filesystem::path(script_), std::ios::binary | std::ios::trunc)
        << "serviceworkerrequest POST " << kIpc << "plugin%3Anotification%7Cis_permission_granted " << kOrigin
        << " Content-Type:application/json Tamo-Callback:1 Tamo-Error:2 Tamo-Invoke-Key:${KEY} -- {}\n"
        << "sharedworkerrequest POST " << kIpc << "plugin%3Anotification%7Cis_permission_granted " << kOrigin
        << " Content-Type:application/json Tamo-Callback:3 Tamo-Error:4 Tamo-Invoke-Key:${KEY} -- {}\n"
        << "permission camera\n"
           "permission microphone\n"
           "permission geolocation\n";
    start();
    ASSERT_TRUE(recorded(R"({"event":"scriptEnd"})")) << "the page script did not run to its end";
    const auto lines = record();
    EXPECT_LT(
        first(
            lines,
            R"({"event":"addFilter","uri":"http://tamoipc.localhost/*","context":0,"sourceKinds":4294967295})"),
        lines.size());
    for (const auto& line : lines) {
        if (line.starts_with(R"({"event":"response")")) {
            EXPECT_NE(line.find(R"("raised":true)"), std::string::npos) << "went to the network: " << line;
        }
    }
    for (std::size_t nth : {0u, 1u}) {
        const std::string answer = answer_to(lines, nth);
        EXPECT_TRUE(answer.starts_with(R"("status":200)")) << answer;
        EXPECT_TRUE(answer.ends_with(R"("body":"true"})")) << answer;
    }
    EXPECT_LT(first(lines, R"({"event":"permission","kind":"camera","state":"allow"})"), lines.size());
    EXPECT_LT(first(lines, R"({"event":"permission","kind":"microphone","state":"allow"})"), lines.size());
    EXPECT_LT(first(lines, R"({"event":"permission","kind":"geolocation","state":"default"})"), lines.size());
}

// A step of the web view's creation that fails ends the start through the
// fatal stop, with that step's text, instead of leaving an empty window.
TEST(ShellWithAFailingWebview, EachFailingStepEndsTheStartWithItsText) {
    struct Case {
        const wchar_t* step;
        const char* text;
    };
    const Case cases[] = {
        {L"CreateCoreWebView2EnvironmentWithOptions", "the web view's environment could not be created: "},
        {L"environment", "the web view's environment could not be created: "},
        {L"controller", "the web view's controller could not be made: "},
        {L"setting:IsStatusBarEnabled", "the web view setting IsStatusBarEnabled was refused: "},
        {L"script", "the page scripts were not installed: "},
    };
    const std::wstring shell = test_folder() + L"\\with-loader\\tamo.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.step));
        const ScopedEnvironment fail(kStandInWebViewFailVariable, c.step);
        const Finished done = run_process(shell, L"\"" + shell + L"\"");
        EXPECT_EQ(done.exit_code, 0xC0000409u) << "not the fatal stop";
        EXPECT_NE(done.err.find(std::string("Failed to setup app: ") + c.text), std::string::npos)
            << done.err;
        // The stand-in's own failure code came through.
        EXPECT_NE(done.err.find("(HRESULT 0x80040A52)"), std::string::npos) << done.err;
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
