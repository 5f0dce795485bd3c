// The Windows shell as whole processes: its window, tray icon and menu, the
// hand-over between two starts, launch at login through the menu, and the
// start without a web view runtime. Everything is read back through the
// system (window classes, titles, styles, the registry) and, for the page,
// through the record of the stand-in web view runtime the shell runs beside
// ("with-loader"): where the web view was sent and when it was shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_tray.hpp"
#include "process_runner.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32 {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::helper_path;

constexpr auto kDeadline = 60s;
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The shell beside the stand-in runtime.
constexpr wchar_t kShell[] = L"with-loader\\tamo.exe";
const std::string kRoot = TAMO_SERVICE_ROOT;

template <class Predicate>
bool eventually(Predicate predicate, std::chrono::seconds limit = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return predicate();
}

std::wstring class_of(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring text_of(HWND window) {
    wchar_t text[2048] = {};
    // WM_GETTEXT, not GetWindowTextW: the latter does not ask windows of
    // other processes for a control's text.
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return text;
}

// The top-level windows of process `pid` with class `klass`, visible or not.
std::vector<HWND> windows_of(DWORD pid, const std::wstring& klass) {
    struct Search {
        DWORD pid;
        std::wstring klass;
        std::vector<HWND> found;
    } search{pid, klass, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && class_of(window) == s->klass) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND window_of(DWORD pid, const std::wstring& klass) {
    auto found = windows_of(pid, klass);
    return found.empty() ? nullptr : found.front();
}

// A shell process that the test ends if the shell did not.
class ShellProcess {
public:
    ShellProcess(const wchar_t* program, const std::wstring& arguments) {
        std::wstring line =
            L"\"" + helper_path(program) + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info)) {
            ADD_FAILURE() << "cannot start " << narrow(line);
            return;
        }
        process_.reset(info.hProcess);
        CloseHandle(info.hThread);
        pid_ = info.dwProcessId;
    }
    ~ShellProcess() {
        if (process_ && !exit_code(0ms)) {
            TerminateProcess(process_.get(), 99);
            WaitForSingleObject(process_.get(), 10000);
        }
    }
    ShellProcess(const ShellProcess&) = delete;
    ShellProcess& operator=(const ShellProcess&) = delete;

    DWORD pid() const { return pid_; }

    std::optional<DWORD> exit_code(
        std::chrono::milliseconds wait = std::chrono::milliseconds(kDeadline)) const {
        if (!process_ ||
            WaitForSingleObject(process_.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        GetExitCodeProcess(process_.get(), &code);
        return code;
    }

private:
    KernelHandle process_;
    DWORD pid_ = 0;
};

std::wstring fresh_file(const wchar_t* name) {
    const std::wstring path = helper_path(name);
    DeleteFileW(path.c_str());
    return path;
}

// The running shell with its window, tray and first page found.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(eventually([&] { return window_of(shell->pid(), L"TamoWindow") != nullptr; }))
            << "the main window did not appear";
        main = window_of(shell->pid(), L"TamoWindow");
        ASSERT_TRUE(eventually([&] { return window_of(shell->pid(), kTrayWindowClass) != nullptr; }))
            << "the tray did not appear";
        tray = window_of(shell->pid(), kTrayWindowClass);
        ASSERT_TRUE(eventually([&] { return !navigations().empty(); })) << "the web view was sent nowhere";
    }
    void TearDown() override {
        shell.reset();
        DeleteFileW(log_.c_str());
    }

    std::vector<std::string> record() const { return testing::stand_in_webview_record(log_); }

    // The addresses the web view was sent to, from the record's line `from` on.
    std::vector<std::string> navigations(std::size_t from = 0) const {
        const std::string prefix = R"({"event":"navigate","uri":")";
        std::vector<std::string> found;
        const auto lines = record();
        for (std::size_t i = from; i < lines.size(); ++i) {
            if (lines[i].starts_with(prefix) && lines[i].ends_with("\"}")) {
                found.push_back(lines[i].substr(prefix.size(), lines[i].size() - prefix.size() - 2));
            }
        }
        return found;
    }

    // Waits until the web view was made visible after the record's line
    // `from`. The shell navigates for a hand-over before it shows the window,
    // both on its UI thread: once this is recorded, so is the navigation.
    bool web_view_shown_after(std::size_t from) const {
        return eventually([&] {
            const auto lines = record();
            return lines.size() > from &&
                   std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                             R"({"event":"visible","value":true})") != lines.end();
        });
    }

    void tray_message(UINT mouse_message) const {
        ASSERT_TRUE(PostMessageW(tray, kTrayCallbackMessage, kTrayIconId, mouse_message));
    }

    bool shown() const { return IsWindowVisible(main) && !IsIconic(main); }

    // Opens the tray menu and picks an entry with the keyboard.
    void pick_from_menu(std::vector<WORD> keys) const {
        tray_message(WM_RBUTTONDOWN);
        tray_message(WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(eventually([&] {
            menu = window_of(shell->pid(), L"#32768");
            return menu != nullptr && IsWindowVisible(menu);
        })) << "the menu did not open";
        keys.push_back(VK_RETURN);
        for (WORD key : keys) {
            PostMessageW(menu, WM_KEYDOWN, key, 0);
            PostMessageW(menu, WM_KEYUP, key, 0);
        }
        ASSERT_TRUE(eventually([&] { return !IsWindowVisible(menu); })) << "the menu did not close";
    }

    const std::wstring log_ = fresh_file(L"shell-webview.log");
    const testing::ScopedEnvironment log_variable_{L"TAMO_STANDIN_WEBVIEW_LOG", log_};
    std::optional<ShellProcess> shell{std::in_place, kShell, L""};
    HWND main = nullptr;
    HWND tray = nullptr;
};

TEST_F(Shell, MainWindowAsDefined) {
    EXPECT_EQ(text_of(main), L"Tamo");
    EXPECT_TRUE(shown());
    EXPECT_EQ(navigations(), std::vector<std::string>{kRoot});

    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);

    // The web view fills the client area: 1280 × 820, cut to what fits the
    // work area with the frame (the test display is 1280 wide).
    const LONG width = std::min<LONG>(1280, (work.right - work.left) - (frame.right - frame.left));
    const LONG height = std::min<LONG>(820, (work.bottom - work.top) - (frame.bottom - frame.top));
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);
    const auto lines = record();
    const auto bounds = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
        return l.starts_with(R"({"event":"bounds")");
    });
    ASSERT_NE(bounds, lines.rend()) << "the web view was given no bounds";
    EXPECT_EQ(*bounds, R"({"event":"bounds","left":0,"top":0,"right":)" + std::to_string(width) +
                           R"(,"bottom":)" + std::to_string(height) + "}");

    RECT outer{};
    GetWindowRect(main, &outer);
    // Within the work area, centred.
    EXPECT_GE(outer.left, work.left);
    EXPECT_GE(outer.top, work.top);
    EXPECT_LE(outer.right, work.right);
    EXPECT_LE(outer.bottom, work.bottom);
    const auto expected_left =
        std::max(work.left, work.left + ((work.right - work.left) - (outer.right - outer.left)) / 2);
    const auto expected_top =
        std::max(work.top, work.top + ((work.bottom - work.top) - (outer.bottom - outer.top)) / 2);
    EXPECT_EQ(outer.left, expected_left);
    EXPECT_EQ(outer.top, expected_top);

    // The minimum size is that of a 360 × 600 client area.
    MINMAXINFO limits{};
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT minimum{0, 0, 360, 600};
    AdjustWindowRectEx(&minimum, style, FALSE, ex_style);
    EXPECT_EQ(limits.ptMinTrackSize.x, minimum.right - minimum.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, minimum.bottom - minimum.top);

    // The icon is in the notification area, under the hidden window's id 1.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = tray;
    icon.uID = kTrayIconId;
    icon.uFlags = NIF_TIP;
    wcscpy_s(icon.szTip, L"Tamo");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
    EXPECT_EQ(text_of(tray), L"tamo");
}

TEST_F(Shell, CloseHidesAndTheTrayBringsTheWindowBack) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));
    EXPECT_TRUE(IsWindow(main));
    EXPECT_FALSE(shell->exit_code(200ms).has_value()) << "closing the window ended the shell";

    // A right click or a press alone does not bring it back.
    tray_message(WM_LBUTTONDOWN);
    tray_message(WM_MBUTTONUP);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(IsWindowVisible(main));

    tray_message(WM_LBUTTONUP);
    ASSERT_TRUE(eventually([&] { return shown(); }));

    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(eventually([&] { return IsIconic(main) != 0; }));
    tray_message(WM_LBUTTONDBLCLK);
    ASSERT_TRUE(eventually([&] { return shown(); }));
    // The page was neither reloaded nor moved anywhere.
    EXPECT_EQ(navigations(), std::vector<std::string>{kRoot});
    for (const auto& line : record()) EXPECT_FALSE(line.starts_with(R"({"event":"reload")")) << line;
}

TEST_F(Shell, LaterStartsHandOverAndEndAtOnce) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));

    struct Case {
        std::wstring arguments;
        std::vector<std::string> pages;  // where the web view is sent: nowhere, the page stays
    } cases[] = {
        {L"", {}},
        {L"tamo://profile/abc", {}},
        {L"tamo://chat/abc", {kRoot + "?chat=abc"}},
        {L"\"tamo://chat/x?a=1|2\"", {}},  // split at "|": no deep link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.arguments));
        ShowWindow(main, SW_HIDE);
        ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));
        const std::size_t before = record().size();
        ShellProcess later(kShell, c.arguments);
        EXPECT_EQ(later.exit_code(), std::optional<DWORD>(0));
        EXPECT_TRUE(eventually([&] { return shown(); }));
        ASSERT_TRUE(web_view_shown_after(before));
        EXPECT_EQ(navigations(before), c.pages);
        EXPECT_TRUE(windows_of(later.pid(), L"TamoWindow").empty());
    }
}

// Twenty later starts at once, each with its own chat: every one hands over
// and ends with 0, none runs a window of its own, and the running shell
// navigates once per chat (the order is the scheduler's: compared sorted).
TEST_F(Shell, SimultaneousLaterStartsAllHandOver) {
    constexpr int kStarts = 20;
    const std::size_t before = record().size();
    std::vector<std::string> expected;
    std::vector<std::unique_ptr<ShellProcess>> later;
    for (int i = 0; i < kStarts; ++i) {
        const std::string chat = "burst" + std::to_string(i);
        expected.push_back(kRoot + "?chat=" + chat);
        later.push_back(std::make_unique<ShellProcess>(kShell, widen("tamo://chat/" + chat)));
    }
    int handed_over = 0;
    for (const auto& start : later) {
        if (start->exit_code() == std::optional<DWORD>(0)) ++handed_over;
        EXPECT_TRUE(windows_of(start->pid(), L"TamoWindow").empty());
    }
    EXPECT_EQ(handed_over, kStarts);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> seen;
    // Each hand-over is handled before its sender's SendMessageW returns, so
    // with every start ended every navigation is on record.
    ASSERT_TRUE(eventually([&] { return navigations(before).size() >= expected.size(); }));
    seen = navigations(before);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
    std::fprintf(stderr,
                 "%d simultaneous later starts: %d ended with 0, %zu navigations in the running shell\n",
                 kStarts, handed_over, seen.size());
}

// Messages that reach the running shell's hand-over window without a
// second start: every one is answered 1, only a hand-over acts, and its
// payload is read within the stated length.
TEST_F(Shell, HandOverWindowAnswersEveryCopyAndReadsOnlyWhatWasSent) {
    HWND handover = nullptr;
    std::pair<DWORD, HWND*> search{shell->pid(), &handover};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<std::pair<DWORD, HWND*>*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            const std::wstring klass = class_of(window);
            if (owner == s->first && klass.size() > 4 && klass.ends_with(L"-sic")) *s->second = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    ASSERT_NE(handover, nullptr) << "no hand-over window";

    const auto send = [&](ULONG_PTR tag, const std::string& bytes) {
        COPYDATASTRUCT data{tag, static_cast<DWORD>(bytes.size()), const_cast<char*>(bytes.data())};
        return SendMessageW(handover, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    const auto hide = [&] {
        ShowWindow(main, SW_HIDE);
        return eventually([&] { return !IsWindowVisible(main); });
    };

    ASSERT_TRUE(hide());
    // Another tag: answered, and nothing happens.
    std::size_t before = record().size();
    EXPECT_EQ(send(7, "C:\\|C:\\tamo.exe|tamo://chat/abc\0"s), 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(IsWindowVisible(main));

    // No NUL at all: the stated bytes are the whole payload. Counted from
    // before the other tag, so that a late act on that one shows here too.
    EXPECT_EQ(send(1542, "C:\\|C:\\tamo.exe|tamo://chat/abc"), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    ASSERT_TRUE(web_view_shown_after(before));
    EXPECT_EQ(navigations(before), std::vector<std::string>{kRoot + "?chat=abc"});

    // A length shorter than the text: what lies beyond it is not read, so
    // the address is cut and no longer taken.
    ASSERT_TRUE(hide());
    before = record().size();
    const std::string longer = "C:\\|C:\\tamo.exe|tamo://chat/xyz";
    EXPECT_EQ(send(1542, longer.substr(0, longer.size() - 12)), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    ASSERT_TRUE(web_view_shown_after(before));
    EXPECT_EQ(navigations(before), std::vector<std::string>{});

    // Invalid UTF-8 is taken as replacement characters: no address.
    ASSERT_TRUE(hide());
    before = record().size();
    EXPECT_EQ(send(1542, "C:\\|C:\\tamo.exe|tamo://chat/\xff\xfe\0"s), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    ASSERT_TRUE(web_view_shown_after(before));
    EXPECT_EQ(navigations(before), std::vector<std::string>{});
    EXPECT_FALSE(shell->exit_code(0ms).has_value());
}

TEST_F(Shell, MenuTogglesLaunchAtLoginAndQuits) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Tamo");
    const auto registered = [] {
        return RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Tamo", RRF_RT_REG_SZ, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    };
    // open, launch at login, quit
    pick_from_menu({VK_DOWN, VK_DOWN});
    EXPECT_TRUE(eventually(registered)) << "launch at login was not switched on";
    pick_from_menu({VK_DOWN, VK_DOWN});
    EXPECT_TRUE(eventually([&] { return !registered(); })) << "launch at login was not switched off";

    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));
    pick_from_menu({VK_DOWN});
    EXPECT_TRUE(eventually([&] { return shown(); })) << "the open item did not show the window";

    pick_from_menu({VK_UP});
    EXPECT_EQ(shell->exit_code(), std::optional<DWORD>(0));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(tray));

    // The claim went back with the loop: the next start is the running
    // instance, with a window of its own, not a hand-over.
    ShellProcess next(kShell, L"");
    EXPECT_TRUE(eventually([&] { return window_of(next.pid(), L"TamoWindow") != nullptr; }))
        << "the start after quit did not show its own window";
    EXPECT_FALSE(next.exit_code(0ms).has_value());
}

// No web view runtime (no loader beside the program, none installed in
// Wine): the shell says so and does not start.
TEST(ShellWithoutRuntime, ShowsTheDialogThenEndsWithoutWindowOrTray) {
    ShellProcess shell(L"tamo.exe", L"");
    HWND dialog = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (HWND candidate : windows_of(shell.pid(), L"#32770")) {
            if (text_of(candidate) == L"Error" && IsWindowVisible(candidate)) dialog = candidate;
        }
        return dialog != nullptr;
    })) << "no dialog titled Error";
    EXPECT_TRUE(windows_of(shell.pid(), kTrayWindowClass).empty());
    EXPECT_FALSE(shell.exit_code(300ms).has_value()) << "the shell did not wait for the dialog";

    PostMessageW(dialog, WM_CLOSE, 0, 0);
    const auto code = shell.exit_code();
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0u);
}

}  // namespace
}  // namespace tamo::platform::win32
