// The WebView2 runtime check and the missing-runtime dialog, as the shell's
// start-up meets them. This program's folder holds no loader; a copy of the
// helper program sits beside a stand-in loader in "with-loader". The dialog
// is read back from the helper's windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "screen_pixels.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

constexpr DWORD kAbsent = 3;
constexpr DWORD kPresent = 0;

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kDownloadPage[] = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
// What the dialog holds, in the task dialog's link markup.
constexpr wchar_t kDialogContent[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<a href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/</a>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

std::wstring plain_helper() {
    return test_folder() + L"\\tamo_runtime_dialog_helper.exe";
}
std::wstring with_loader_folder() {
    return test_folder() + L"\\with-loader";
}

TEST(RuntimeCheck, WithoutALoaderBesideTheProgramTheRuntimeIsAbsent) {
    EXPECT_FALSE(webview_runtime_present());
    const auto loader = load_webview_loader();
    ASSERT_FALSE(loader);
    EXPECT_NE(loader.error().message, "");
}

struct RuntimeCase {
    const char* name;
    bool helper_beside_loader;
    const wchar_t* loader_mode;
    bool loader_in_current_and_path_folders;
    DWORD expected;
};

TEST(RuntimeCheck, AsksTheLoaderBesideTheProgramOnly) {
    const RuntimeCase cases[] = {
        {"the loader names a version", true, L"", false, kPresent},
        {"the loader finds no runtime", true, L"fail", false, kAbsent},
        // A copy planted in the current folder or on PATH must not be loaded.
        {"a loader only in the current folder and on PATH", false, L"", true, kAbsent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment mode(L"TAMO_STAND_IN_LOADER", c.loader_mode);
        wchar_t path[8192] = {};
        GetEnvironmentVariableW(L"PATH", path, 8192);
        const ScopedEnvironment search_path(
            L"PATH", c.loader_in_current_and_path_folders ? with_loader_folder() + L";" + path : path);
        const std::wstring helper = c.helper_beside_loader
                                        ? with_loader_folder() + L"\\tamo_runtime_dialog_helper.exe"
                                        : plain_helper();
        const RunningProgram program(helper, L"check",
                                     c.loader_in_current_and_path_folders ? with_loader_folder() : L"");
        EXPECT_EQ(program.wait(), c.expected);
    }
}

// The helper without a runtime, and its dialog found among its windows. A
// program the dialog opens inherits the helper's environment, and with it
// where a stand-in should write down what it was started with.
class MissingRuntimeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteFileW(record_.c_str());
        program_.emplace(plain_helper(), L"");
        dialog_ = wait_for_window(*program_, kDialogClass, L"Error");
        ASSERT_NE(dialog_, nullptr) << "no single dialog titled \"Error\"; the helper "
                                    << (program_->running() ? "is still running" : "has ended");
    }
    void TearDown() override { DeleteFileW(record_.c_str()); }

    HWND child(const wchar_t* class_name) const {
        for (const auto& c : children_of(dialog_)) {
            if (c.class_name == class_name) return c.window;
        }
        return nullptr;
    }

    const std::wstring record_ = test_folder() + L"\\link-opened.txt";
    const ScopedEnvironment record_variable_{L"TAMO_STAND_IN_RECORD", record_};
    std::optional<RunningProgram> program_;
    HWND dialog_ = nullptr;
};

TEST_F(MissingRuntimeDialog, ShowsTheTextWithTheLinkAndOnlyAnOkButton) {
    std::vector<std::wstring> links;
    std::vector<std::wstring> buttons;
    for (const auto& c : children_of(dialog_)) {
        if ((c.style & WS_VISIBLE) == 0) continue;
        if (c.class_name == L"SysLink") links.push_back(c.text);
        if (c.class_name == L"Button") buttons.push_back(c.text);
    }
    EXPECT_EQ(links, std::vector<std::wstring>{kDialogContent});
    EXPECT_EQ(buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(GetWindow(dialog_, GW_OWNER), nullptr);
}

TEST_F(MissingRuntimeDialog, ShowsTheSystemsErrorIcon) {
    HWND icon = nullptr;
    for (const auto& c : children_of(dialog_)) {
        if (c.class_name == L"Static" && (c.style & SS_TYPEMASK) == SS_ICON && (c.style & WS_VISIBLE) != 0) {
            icon = c.window;
        }
    }
    ASSERT_NE(icon, nullptr) << "no icon beside the text";
    // Above whatever other tests show on the same display.
    SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Pixels shown;
    Pixels error;
    for (DWORD waited = 0; waited < kDeadlineMs; waited += 100) {
        shown = on_screen(icon);
        error = system_icon(IDI_ERROR, shown.width, shown.height, shown.rgb.empty() ? 0 : shown.rgb.front());
        if (shown == error) break;
        Sleep(100);
    }
    ASSERT_FALSE(shown.rgb.empty()) << "the icon has no area on the screen";
    EXPECT_TRUE(shown == error) << "the icon shown is not the system's error icon";
    EXPECT_FALSE(shown == system_icon(IDI_WARNING, shown.width, shown.height, shown.rgb.front()));
}

TEST_F(MissingRuntimeDialog, TheLinkOpensTheDownloadPageAndTheDialogStays) {
    const UrlHandlerOverride handler(L"\"" + test_folder() + L"\\tamo_stand_in_installer.exe\" \"%1\"");
    const HWND link = child(L"SysLink");
    ASSERT_NE(link, nullptr);
    // As Tab and Enter would: focus to the link, then follow it.
    PostMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(link), TRUE);
    PostMessageW(link, WM_KEYDOWN, VK_RETURN, 0);

    const auto opened = wait_for_file(record_);
    ASSERT_TRUE(opened) << "the link was not handed to the system's handler";
    const std::string command_line = opened->substr(0, opened->find('\n'));
    EXPECT_TRUE(command_line.ends_with(" \"" + narrow(kDownloadPage) + "\"")) << command_line;
    EXPECT_TRUE(program_->running());
    EXPECT_TRUE(IsWindowVisible(dialog_));

    SendMessageW(child(L"Button"), BM_CLICK, 0, 0);
    EXPECT_EQ(program_->wait(), kAbsent);
}

struct CloseCase {
    const char* name;
    void (*close)(HWND dialog);
};

class MissingRuntimeDialogClosing : public MissingRuntimeDialog,
                                    public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MissingRuntimeDialogClosing, EndsTheProgramAsAFailedStart) {
    GetParam().close(dialog_);
    EXPECT_EQ(program_->wait(), kAbsent);
    EXPECT_EQ(windows_of(program_->id(), kDialogClass, L"Error").size(), 0u);
}

// Esc is left out: Wine's task dialog answers it only when there is a Cancel
// button. The close box closes it only when the dialog may be cancelled.
INSTANTIATE_TEST_SUITE_P(
    ByTheUser, MissingRuntimeDialogClosing,
    ::testing::Values(
        CloseCase{"OkButton", [](HWND dialog) { PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); }},
        CloseCase{"CloseMessage", [](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); }},
        CloseCase{"CloseBox", [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const ::testing::TestParamInfo<CloseCase>& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace tamo::platform::win32::testing
