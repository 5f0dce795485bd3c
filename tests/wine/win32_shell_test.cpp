// The Windows shell as whole processes: its window, tray icon and menu, the
// hand-over between two starts, launch at login through the menu, and the
// start without a web view runtime. Everything is read back through the
// system: window classes, titles, styles and the registry.
#include <chrono>
#include <utility>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_tray.hpp"
#include "process_runner.hpp"

namespace tamo::platform::win32 {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::helper_path;

constexpr auto kDeadline = 60s;
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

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
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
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
        std::wstring line = L"\"" + helper_path(program) + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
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

    std::optional<DWORD> exit_code(std::chrono::milliseconds wait = std::chrono::milliseconds(kDeadline)) const {
        if (!process_ || WaitForSingleObject(process_.get(), static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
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

// The running shell with its window and tray found.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(eventually([&] { return window_of(shell.pid(), L"TamoWindow") != nullptr; }))
            << "the main window did not appear";
        main = window_of(shell.pid(), L"TamoWindow");
        ASSERT_TRUE(eventually([&] { return window_of(shell.pid(), kTrayWindowClass) != nullptr; }))
            << "the tray did not appear";
        tray = window_of(shell.pid(), kTrayWindowClass);
        start_address = text_of(pane());
    }

    HWND pane() const { return GetDlgItem(main, kAddressPaneId); }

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
            menu = window_of(shell.pid(), L"#32768");
            return menu != nullptr && IsWindowVisible(menu);
        })) << "the menu did not open";
        keys.push_back(VK_RETURN);
        for (WORD key : keys) {
            PostMessageW(menu, WM_KEYDOWN, key, 0);
            PostMessageW(menu, WM_KEYUP, key, 0);
        }
        ASSERT_TRUE(eventually([&] { return !IsWindowVisible(menu); })) << "the menu did not close";
    }

    ShellProcess shell{L"tamo_shell_without_webview.exe", L""};
    HWND main = nullptr;
    HWND tray = nullptr;
    std::wstring start_address;
};

TEST_F(Shell, MainWindowAsDefined) {
    EXPECT_EQ(text_of(main), L"Tamo");
    EXPECT_TRUE(shown());
    EXPECT_EQ(start_address.rfind(L"https://", 0), 0u) << narrow(start_address);

    RECT client{};
    GetClientRect(main, &client);
    EXPECT_EQ(client.right, 1280);
    EXPECT_EQ(client.bottom, 820);

    RECT outer{};
    GetWindowRect(main, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // Centred, or pushed to the top-left where the screen is too small.
    const auto expected_left = std::max(work.left, work.left + ((work.right - work.left) - (outer.right - outer.left)) / 2);
    const auto expected_top = std::max(work.top, work.top + ((work.bottom - work.top) - (outer.bottom - outer.top)) / 2);
    EXPECT_EQ(outer.left, expected_left);
    EXPECT_EQ(outer.top, expected_top);

    // The minimum size is that of a 360 × 600 client area.
    MINMAXINFO limits{};
    SendMessageW(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    RECT minimum{0, 0, 360, 600};
    AdjustWindowRectEx(&minimum, static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(main, GWL_EXSTYLE)));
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
    EXPECT_FALSE(shell.exit_code(200ms).has_value()) << "closing the window ended the shell";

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
    EXPECT_EQ(text_of(pane()), start_address);
}

TEST_F(Shell, LaterStartsHandOverAndEndAtOnce) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));

    struct Case {
        std::wstring arguments;
        std::wstring page;  // what the window shows afterwards: empty for the start address
    } cases[] = {
        {L"", L""},
        {L"tamo://profile/abc", L""},
        {L"tamo://chat/abc", L"?chat=abc"},
        {L"\"tamo://chat/x?a=1|2\"", L"?chat=abc"},  // split at "|": no deep link, the page stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.arguments));
        ShowWindow(main, SW_HIDE);
        ASSERT_TRUE(eventually([&] { return !IsWindowVisible(main); }));
        ShellProcess later(L"tamo_shell_without_webview.exe", c.arguments);
        EXPECT_EQ(later.exit_code(), std::optional<DWORD>(0));
        EXPECT_TRUE(eventually([&] { return shown(); }));
        EXPECT_EQ(text_of(pane()), start_address + c.page);
        EXPECT_TRUE(windows_of(later.pid(), L"TamoWindow").empty());
    }
}

// Messages that reach the running shell's hand-over window without a
// second start: every one is answered 1, only a hand-over acts, and its
// payload is read within the stated length.
TEST_F(Shell, HandOverWindowAnswersEveryCopyAndReadsOnlyWhatWasSent) {
    HWND handover = nullptr;
    std::pair<DWORD, HWND*> search{shell.pid(), &handover};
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
    EXPECT_EQ(send(7, "C:\\|C:\\tamo.exe|tamo://chat/abc\0"s), 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_EQ(text_of(pane()), start_address);

    // No NUL at all: the stated bytes are the whole payload.
    EXPECT_EQ(send(1542, "C:\\|C:\\tamo.exe|tamo://chat/abc"), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    EXPECT_EQ(text_of(pane()), start_address + L"?chat=abc");

    // A length shorter than the text: what lies beyond it is not read, so
    // the address is cut and no longer taken.
    ASSERT_TRUE(hide());
    const std::string longer = "C:\\|C:\\tamo.exe|tamo://chat/xyz";
    EXPECT_EQ(send(1542, longer.substr(0, longer.size() - 12)), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    EXPECT_EQ(text_of(pane()), start_address + L"?chat=abc");

    // Invalid UTF-8 is taken as replacement characters: no address.
    ASSERT_TRUE(hide());
    EXPECT_EQ(send(1542, "C:\\|C:\\tamo.exe|tamo://chat/\xff\xfe\0"s), 1);
    EXPECT_TRUE(eventually([&] { return shown(); }));
    EXPECT_FALSE(shell.exit_code(0ms).has_value());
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
    EXPECT_EQ(shell.exit_code(), std::optional<DWORD>(0));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(tray));
}

// Wine has no web view runtime: the real shell says so and does not start.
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
