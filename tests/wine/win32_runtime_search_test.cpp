// Finding the WebView2 runtime without Microsoft's loader library, on the
// test prefix's real registry and files, with the stand-in runtime installed
// the way the evergreen runtime installs itself (runtime_installs.hpp).
//
// Two levels: the search itself, in this process; and the shell installed by
// the product installer, with Microsoft's loader taken out of its folder and
// none in the prefix's system folders, started as a user starts it.
//
// These tests own the runtimes installed in the prefix, the WebView2
// policies and the user's Tamo state: each starts by clearing them, and
// CTest keeps the tests that count on no runtime from running at the same
// time (RESOURCE_LOCK).
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "process_runner.hpp"
#include "runtime_installs.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"
#include "throwaway_account.hpp"

namespace tamo::platform::win32::testing {
namespace {

namespace fs = std::filesystem;

// The search against the prefix: which runtime this process would start.
TEST_F(RuntimeInstalls, TheSearchReadsTheRuntimesLayoutInTheRegistrysRightView) {
    struct Case {
        const char* name;
        std::function<std::wstring(const std::wstring& fixed)> given;  // the folder expected, empty: none
        webview2::RuntimeKind kind = webview2::RuntimeKind::Installed;
        std::vector<std::pair<const wchar_t*, std::wstring>> variables = {};
    };
    const Case cases[] = {
        {"nothing installed", [](const std::wstring&) { return std::wstring(); }},
        {"machine-wide",
         [](const std::wstring&) { return install_runtime(Scope::Machine, kStable, kVersion); }},
        {"per user", [](const std::wstring&) { return install_runtime(Scope::User, kStable, kVersion); }},
        // Edge Update writes its machine-wide keys in the 32-bit view; the
        // same keys in the 64-bit view are nobody's.
        {"machine-wide keys in the 64-bit view",
         [](const std::wstring&) {
             install_runtime(Scope::Machine, kStable, kVersion, L"EdgeWebView", KEY_WOW64_64KEY);
             return std::wstring();
         }},
        {"an old runtime only",
         [](const std::wstring&) {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return std::wstring();
         }},
        {"an old runtime machine-wide and a new one per user",
         [](const std::wstring&) {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return install_runtime(Scope::User, kStable, kVersion);
         }},
        {"stable and canary",
         [](const std::wstring&) {
             install_runtime(Scope::User, kCanary, L"145.0.3800.0", L"Edge SxS");
             return install_runtime(Scope::Machine, kStable, kVersion);
         }},
        {"stable and canary, the least stable preferred by the variable",
         [](const std::wstring&) {
             install_runtime(Scope::Machine, kStable, kVersion);
             return install_runtime(Scope::User, kCanary, L"145.0.3800.0", L"Edge SxS");
         },
         webview2::RuntimeKind::Installed,
         {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}}},
        {"stable and canary, the least stable preferred by the user's policy for every program",
         [](const std::wstring&) {
             install_runtime(Scope::Machine, kStable, kVersion);
             set_string(HKEY_CURRENT_USER, std::wstring(kPoliciesKey) + L"\\ReleaseChannelPreference", L"*",
                        L"1");
             return install_runtime(Scope::User, kCanary, L"145.0.3800.0", L"Edge SxS");
         }},
        {"a fixed runtime named by the variable, before the installed one",
         [](const std::wstring& fixed) {
             install_runtime(Scope::Machine, kStable, kVersion);
             copy_client_library(fixed);
             return fixed;
         },
         webview2::RuntimeKind::Fixed,
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"%FIXED%"}}},
        {"a fixed runtime named by the machine's policy for this program",
         [](const std::wstring& fixed) {
             copy_client_library(fixed);
             set_string(HKEY_LOCAL_MACHINE, std::wstring(kPoliciesKey) + L"\\BrowserExecutableFolder",
                        this_program_name().c_str(), fixed);
             return fixed;
         },
         webview2::RuntimeKind::Fixed},
        {"a fixed folder without the client library: none, not the installed one",
         [](const std::wstring& fixed) {
             install_runtime(Scope::Machine, kStable, kVersion);
             fs::create_directories(fs::path(fixed));
             return std::wstring();
         },
         webview2::RuntimeKind::Fixed,
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"%FIXED%"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_runtimes();
        const std::wstring expected = c.given(fixed_);
        std::vector<std::unique_ptr<ScopedEnvironment>> variables;
        for (const auto& [name, value] : c.variables) {
            variables.push_back(
                std::make_unique<ScopedEnvironment>(name, value == L"%FIXED%" ? fixed_ : value));
        }
        const auto found = find_installed_runtime();
        if (expected.empty()) {
            EXPECT_FALSE(found) << found->folder;
            continue;
        }
        ASSERT_TRUE(found) << found.error().message;
        EXPECT_EQ(widen(found->folder), expected);
        EXPECT_EQ(widen(found->client_library), client_library_in(expected));
        EXPECT_EQ(found->kind, c.kind);
        // A fixed runtime's version is its client library's version resource.
        EXPECT_EQ(found->version, c.kind == webview2::RuntimeKind::Fixed
                                      ? std::string("143.0.3650.58")
                                      : narrow(fs::path(expected).filename().wstring()));
    }
}

// The runtime check as the shell makes it, through the helper that starts
// as the shell does (runtime_dialog_helper.cpp; 0: present, 3: absent): a
// loader library beside the program answers for itself, even against an
// installed runtime; without one, or with a file of that name that is no
// loader (one that does not load, one without the loader's exports), the
// search finds the runtime and the client library's entry point is there.
TEST_F(RuntimeInstalls, TheLoaderBesideTheProgramAnswersForItselfElseTheSearchDoes) {
    enum class Beside { Nothing, StandInLoader, NotALibrary, NoExports };
    struct Case {
        const char* name;
        bool installed;
        Beside beside;
        const wchar_t* loader_mode;
        DWORD expected;
    };
    const Case cases[] = {
        {"no loader, an installed runtime", true, Beside::Nothing, L"", 0},
        {"no loader, no runtime", false, Beside::Nothing, L"", 3},
        {"a loader that finds none, an installed runtime", true, Beside::StandInLoader, L"fail", 3},
        {"a loader that finds one, no runtime", false, Beside::StandInLoader, L"", 0},
        {"a loader that finds one too old, an installed runtime", true, Beside::StandInLoader, L"old", 3},
        {"a loader file that is no library, an installed runtime", true, Beside::NotALibrary, L"", 0},
        {"a loader file that is no library, no runtime", false, Beside::NotALibrary, L"", 3},
        {"a library without the loader's exports, an installed runtime", true, Beside::NoExports, L"", 0},
        {"a library without the loader's exports, no runtime", false, Beside::NoExports, L"", 3},
    };
    // A copy of the helper with the odd file beside it as WebView2Loader.dll.
    const std::wstring odd = test_folder() + L"\\odd-loader";
    const auto beside_odd_file = [&](Beside beside) {
        remove_folder(odd);
        EXPECT_TRUE(CreateDirectoryW(odd.c_str(), nullptr));
        EXPECT_TRUE(CopyFileW((test_folder() + L"\\tamo_runtime_dialog_helper.exe").c_str(),
                              (odd + L"\\tamo_runtime_dialog_helper.exe").c_str(), FALSE));
        const std::wstring loader = odd + L"\\WebView2Loader.dll";
        if (beside == Beside::NoExports) {
            EXPECT_TRUE(CopyFileW((test_folder() + L"\\tamo_decoy.dll").c_str(), loader.c_str(), FALSE));
        } else {
            write_file(loader, "MZ but not a program, cut short by a failed download");
        }
        return odd;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_runtimes();
        if (c.installed) install_runtime(Scope::Machine, kStable, kVersion);
        const ScopedEnvironment mode(L"TAMO_STAND_IN_LOADER", c.loader_mode);
        const std::wstring folder = c.beside == Beside::Nothing         ? test_folder()
                                    : c.beside == Beside::StandInLoader ? test_folder() + L"\\with-loader"
                                                                        : beside_odd_file(c.beside);
        const RunningProgram program(folder + L"\\tamo_runtime_dialog_helper.exe", L"check");
        EXPECT_EQ(program.wait(), c.expected);
    }
    remove_folder(odd);
}

const std::string kRoot = TAMO_SERVICE_ROOT;

// The product installer's shell, installed per user as a user installs it.
class InstalledShell : public RuntimeInstalls {
protected:
    void SetUp() override {
        RuntimeInstalls::SetUp();
        local_ = known_folder(FOLDERID_LocalAppData);
        install_dir_ = local_ + L"\\Programs\\Tamo";
        clear_shell();
        const std::wstring installer = widen(TAMO_INSTALLER);
        const auto done = run_process(installer, L"\"" + installer + L"\" /S");
        ASSERT_EQ(done.exit_code, 0u) << done.out << done.err;
        ASSERT_TRUE(present(install_dir_ + L"\\tamo.exe"));
        // The installer puts Microsoft's loader beside the shell; it is taken
        // away again here, as from a tamo.exe copied elsewhere or a damaged
        // install: the shell's built-in search alone must find the runtime.
        ASSERT_TRUE(DeleteFileW((install_dir_ + L"\\WebView2Loader.dll").c_str()));
        DeleteFileW(log_.c_str());
    }
    void TearDown() override {
        clear_shell();
        DeleteFileW(log_.c_str());
        RuntimeInstalls::TearDown();
    }

    void clear_shell() {
        remove_folder(install_dir_);
        ASSERT_FALSE(present(install_dir_));
        remove_folder(local_ + L"\\ru.tamoapp.tamo");
        DeleteFileW(known_folder(FOLDERID_Programs).append(L"\\Tamo.lnk").c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\tamo");
        RegDeleteTreeW(HKEY_CURRENT_USER,
                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ru.tamoapp.tamo");
    }

    // No loader library where a program could load one from: beside the
    // shell, or in the prefix's system folders.
    void expect_no_loader_library() const {
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        wchar_t wow64[MAX_PATH] = {};
        GetSystemWow64DirectoryW(wow64, MAX_PATH);
        for (const std::wstring& folder : {install_dir_, std::wstring(system), std::wstring(wow64)}) {
            if (folder.empty()) continue;
            EXPECT_FALSE(present(folder + L"\\WebView2Loader.dll")) << narrow(folder);
        }
    }

    std::wstring local_, install_dir_;
    const std::wstring log_ = test_folder() + L"\\runtime-search-shell.log";
    const ScopedEnvironment log_variable_{L"TAMO_STANDIN_WEBVIEW_LOG", log_};
};

TEST_F(InstalledShell, FindsTheInstalledRuntimeAndShowsThePageOrElseTheDialog) {
    struct Case {
        const char* name;
        std::function<std::wstring()> install;  // the runtime's folder; empty: the dialog
    };
    const Case cases[] = {
        {"machine-wide", [] { return install_runtime(Scope::Machine, kStable, kVersion); }},
        {"per user", [] { return install_runtime(Scope::User, kStable, kVersion); }},
        {"an old runtime",
         [] {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return std::wstring();
         }},
        {"none", [] { return std::wstring(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_runtimes();
        DeleteFileW(log_.c_str());
        const std::wstring folder = c.install();
        expect_no_loader_library();
        const RunningProgram shell(install_dir_ + L"\\tamo.exe", L"");
        if (folder.empty()) {
            EXPECT_NE(wait_for_window(shell, L"#32770", L"Error"), nullptr)
                << "no missing-runtime dialog; the shell "
                << (shell.running() ? "is still running" : "has ended");
            continue;
        }
        // The stand-in page: the first navigation, to the service's page.
        ASSERT_TRUE(wait_for_stand_in_webview_line(log_, R"({"event":"navigate","uri":")" + kRoot + R"("})",
                                                   kDeadlineMs))
            << "the shell did not reach its page";
        const auto lines = stand_in_webview_record(log_);
        ASSERT_FALSE(lines.empty());
        const std::string& environment = lines.front();
        EXPECT_NE(
            environment.find(R"("entry":"CreateWebViewEnvironmentWithOptionsInternal","runtimeKind":0,)"),
            std::string::npos)
            << environment;
        // The installed copy, by its full path, JSON-escaped.
        std::string module = narrow(client_library_in(folder));
        for (std::size_t at = 0; (at = module.find('\\', at)) != std::string::npos; at += 2)
            module.insert(at, "\\");
        EXPECT_NE(environment.find(R"("module":")" + module + "\""), std::string::npos) << environment;
    }
}

// Started from a folder that holds libraries under the names the process
// asks for, the shell takes none of them: not the loader (looked for beside
// the program only) and not a library the runtime's client library asks for
// by name (the shell restricts its whole process's search at start to its
// own folder and the system folder). This test program, which restricts
// nothing, shows first that the planted library is found from that folder.
TEST_F(InstalledShell, TakesNoLibraryFromTheCurrentFolder) {
    const std::wstring planted = test_folder() + L"\\planted";
    const std::wstring marker = test_folder() + L"\\planted-loaded.txt";
    const wchar_t dependency[] = L"tamo_runtime_dependency.dll";
    remove_folder(planted);
    DeleteFileW(marker.c_str());
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    for (const std::wstring& name : {std::wstring(L"WebView2Loader.dll"), std::wstring(dependency)}) {
        ASSERT_TRUE(CopyFileW((test_folder() + L"\\tamo_decoy.dll").c_str(), (planted + L"\\" + name).c_str(),
                              FALSE));
    }
    const ScopedEnvironment marker_variable(L"TAMO_DECOY_MARKER", marker);

    {  // Without the restriction the current folder is searched.
        wchar_t own[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, own);
        ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));
        const HMODULE found = LoadLibraryW(dependency);
        SetCurrentDirectoryW(own);
        ASSERT_NE(found, nullptr) << "the planted library is not found even without a restriction";
        FreeLibrary(found);
        ASSERT_TRUE(present(marker));
        DeleteFileW(marker.c_str());
    }

    install_runtime(Scope::Machine, kStable, kVersion);
    const ScopedEnvironment ask(L"TAMO_STAND_IN_LOAD_BY_NAME", dependency);
    {
        const RunningProgram shell(install_dir_ + L"\\tamo.exe", L"", planted);
        EXPECT_TRUE(wait_for_stand_in_webview_line(log_, R"({"event":"navigate","uri":")" + kRoot + R"("})",
                                                   kDeadlineMs))
            << "the shell did not reach its page";
    }  // ended: its current folder can go
    const auto lines = stand_in_webview_record(log_);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"({"event":"loadByName","name":"tamo_runtime_dependency.dll","loaded":false})"),
              lines.end())
        << "the runtime's request by name was answered from somewhere";
    EXPECT_FALSE(present(marker)) << read_file(marker);
    remove_folder(planted);
    DeleteFileW(marker.c_str());
}

}  // namespace
}  // namespace tamo::platform::win32::testing
