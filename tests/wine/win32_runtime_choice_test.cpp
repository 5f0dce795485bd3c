// Microsoft's loader library (WebView2Loader.dll from Microsoft's SDK) as the
// reference for the shell's built-in runtime search. In each situation the
// stand-in runtime is installed the way the evergreen runtime installs itself
// (runtime_installs.hpp), then tamo_runtime_choice_probe asks, each in a
// process of its own, Microsoft's loader by full path and the built-in
// search. Both must choose the same runtime (its folder, installed or fixed,
// its version text, or none with the same failure) and hand the runtime's
// client library the same arguments (the stand-in's record of its entry
// point: its own path, the check-running flag, the runtime kind, the profile
// folder, which options interfaces the options object answers).
//
// Where the shell decides differently on purpose the situation says so and
// the test asserts that difference instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "process_runner.hpp"
#include "runtime_installs.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kNoRuntime[] = "0x80070002";  // the loader's answer: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

// What one caller said and what reached the client library.
struct Choice {
    std::string version;               // "hr=0x... text=..." or, from the search, "none"
    std::string folder;                // the search's: "folder=... kind=N"; empty from the loader
    std::string create;                // "create hr=0x..."; empty when nothing was called
    std::string completed;             // "completed hr=0x..."
    std::vector<std::string> entries;  // the stand-in's environment records
    std::string said;                  // everything, for messages
};

// Returns the rest of the first line that begins with start: "create hr=0x00000000" with "create "
// gives "hr=0x00000000". The \r is dropped because Windows text output ends lines with CR LF and
// the results are compared exactly. No such line and a line with nothing after start both give an
// empty string.
std::string line_after(const std::string& out, const std::string& start) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(start, 0) == 0) return line.substr(start.size());
    }
    return {};
}

Choice ask(const std::wstring& arguments, const std::wstring& log) {
    DeleteFileW(log.c_str());
    const std::wstring probe = helper_path(L"tamo_runtime_choice_probe.exe");
    const auto done = run_process(probe, L"\"" + probe + L"\" " + arguments);
    Choice choice;
    choice.said = done.out + done.err;
    choice.version = line_after(done.out, "version ");
    // Only output that begins with "none:" and has no version text counts; anything else leaves
    // version empty, which matches no expectation.
    if (choice.version.empty() && done.out.rfind("none:", 0) == 0) choice.version = "none";
    choice.folder = line_after(done.out, "folder=");
    choice.create = line_after(done.out, "create ");
    choice.completed = line_after(done.out, "completed ");
    for (const auto& line : stand_in_webview_record(log)) {
        if (line.rfind(R"({"event":"environment",)", 0) == 0) choice.entries.push_back(line);
    }
    return choice;
}

// Doubles each backslash so a path can be looked for in a JSON record: C:\a becomes C:\\a.
// Stepping by 2 passes the inserted backslash and the one it stands before; by 1 the second would
// be found again and the loop would not end. Nothing else is escaped, which is enough for Windows
// paths as they cannot hold quotes.
std::string json_escaped(std::string text) {
    for (std::size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) text.insert(at, "\\");
    return text;
}

// Where the two callers are meant to differ.
enum class Differs {
    No,
    // A fixed folder holding a runtime not newer than 86.0.616.0: Microsoft's
    // loader starts it; the shell refuses it as too old for what it calls.
    ShellRefusesOldFixed,
};

class RuntimeChoice : public RuntimeInstalls {
protected:
    const std::wstring loader_log_ = test_folder() + L"\\runtime-choice-loader.log";
    const std::wstring search_log_ = test_folder() + L"\\runtime-choice-search.log";
    // The cases hand over only the last part, relative-runtime, and expect this full path, so it
    // has to lie in the folder such a name is resolved from.
    const std::wstring relative_ = test_folder() + L"\\relative-runtime";
    const std::wstring edge_application_ =
        known_folder(FOLDERID_LocalAppData) + L"\\Microsoft\\Edge\\Application\\143.0.3650.58";

    // Run before every situation as well as at the end, since a runtime left by one could be found
    // by the next. The two parent_path steps go from ...\Edge\Application\143.0.3650.58 up to
    // ...\Edge, so that whole folder under LocalAppData is removed.
    void clear_all() {
        clear_runtimes();
        remove_folder(relative_);
        remove_folder(fs::path(edge_application_).parent_path().parent_path().wstring());
    }
    void TearDown() override {
        clear_all();
        RuntimeInstalls::TearDown();
    }
};

// Writes one setting under the policies key. The value's name says whom it is for, a program's
// file name or "*" for every program, and its data is the setting, such as a folder or a channel
// number.
void policy(HKEY root, const wchar_t* name, const std::wstring& value_name, const std::wstring& value) {
    set_string(root, std::wstring(kPoliciesKey) + L"\\" + name, value_name.c_str(), value);
}

// The stable runtime machine-wide, Dev and Canary per user; returns `chosen`.
std::wstring three_channels(std::wstring chosen = {}) {
    // The versions rise as the channels get less stable, 143, 145, 146, so taking the highest
    // version would give Canary. The default order expects 143 and so shows that the channel
    // decides, not the version.
    install_runtime(Scope::Machine, kStable, kVersion);
    install_runtime(Scope::User, kDev, L"145.0.3750.0", L"Edge Dev");
    install_runtime(Scope::User, kCanary, L"146.0.3800.0", L"Edge SxS");
    return chosen;
}

// Each situation is cleared, installed and given its variables, then both callers are asked under
// the same conditions and measured against the expected folder, kind and version, and last against
// each other. Checking both against the table matters because two callers failing alike would
// still agree.
TEST_F(RuntimeChoice, MicrosoftsLoaderAndTheSearchChooseTheSameRuntime) {
    const std::wstring probe_name = L"tamo_runtime_choice_probe.exe";
    const std::wstring fixed = fixed_;
    const std::wstring relative = relative_;
    const std::wstring edge = edge_application_;
    const auto user_folder = [](const wchar_t* product, const wchar_t* version) {
        return application_folder(Scope::User, product) + L"\\" + version;
    };
    const auto fixed_with = [](const std::wstring& folder, const std::wstring& library = {}) {
        copy_client_library(folder, library);
        return folder;
    };
    struct Case {
        const char* name;
        std::function<std::wstring()> install;  // the folder chosen; empty: none
        webview2::RuntimeKind kind;
        const char* version;  // the version text both name
        std::vector<std::pair<const wchar_t*, std::wstring>> variables = {};
        Differs differs = Differs::No;
    };
    using enum webview2::RuntimeKind;
    // install runs after the clearing and before the variables are set. The lambdas catch the
    // local folders by reference, so the table must not outlive this function.
    const Case cases[] = {
        {"nothing installed", [] { return std::wstring(); }, Installed, ""},
        {"machine-wide only", [] { return install_runtime(Scope::Machine, kStable, kVersion); }, Installed,
         "143.0.3650.58"},
        {"per user only", [] { return install_runtime(Scope::User, kStable, kVersion); }, Installed,
         "143.0.3650.58"},
        {"machine-wide and per user, the user's newer: the machine's first",
         [] {
             // Scope comes before version: the user's 144 is newer and still loses to the
             // machine's 143.
             install_runtime(Scope::User, kStable, L"144.0.3700.1");
             return install_runtime(Scope::Machine, kStable, kVersion);
         },
         Installed, "143.0.3650.58"},
        {"only Beta", [] { return install_runtime(Scope::User, kBeta, L"144.0.3700.1", L"Edge Beta"); },
         Installed, "144.0.3700.1 beta"},
        {"only Dev", [] { return install_runtime(Scope::Machine, kDev, L"145.0.3750.0", L"Edge Dev"); },
         Installed, "145.0.3750.0 dev"},
        {"only Canary", [] { return install_runtime(Scope::User, kCanary, L"146.0.3800.0", L"Edge SxS"); },
         Installed, "146.0.3800.0 canary"},
        {"only a runtime below the minimum",
         [] {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return std::wstring();
         },
         Installed, ""},
        {"a runtime below the minimum machine-wide, a new one per user",
         [] {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return install_runtime(Scope::User, kStable, kVersion);
         },
         Installed, "143.0.3650.58"},
        {"a version folder without the client library",
         [] {
             const std::wstring folder = install_runtime(Scope::Machine, kStable, kVersion);
             DeleteFileW(client_library_in(folder).c_str());
             return std::wstring();
         },
         Installed, ""},
        {"a version folder without the client library machine-wide, a whole one per user",
         [] {
             DeleteFileW(
                 client_library_in(install_runtime(Scope::Machine, kStable, L"144.0.3700.1")).c_str());
             return install_runtime(Scope::User, kStable, kVersion);
         },
         Installed, "143.0.3650.58"},
        {"a folder whose name is no version",
         [] {
             // Registered by hand, with the client library in place, so the folder's name is the
             // one thing that rules it out.
             const std::wstring folder = application_folder(Scope::Machine) + L"\\current";
             copy_client_library(folder);
             set_string(HKEY_LOCAL_MACHINE, std::wstring(kUpdateKey) + L"\\ClientState\\" + kStable,
                        L"EBWebView", folder, KEY_WOW64_32KEY);
             return std::wstring();
         },
         Installed, ""},
        {"machine-wide keys only in the registry's 64-bit view",
         [] {
             // A whole runtime, the same as in the machine-wide case but for the registry view, so
             // finding none shows that the 64-bit view is not read.
             install_runtime(Scope::Machine, kStable, kVersion, L"EdgeWebView", KEY_WOW64_64KEY);
             return std::wstring();
         },
         Installed, ""},
        {"a fixed folder by the variable, before the installed runtime",
         [&] {
             // The installed runtime has the same version text, so the folder and the kind, not
             // the version, tell which one was taken.
             install_runtime(Scope::Machine, kStable, kVersion);
             return fixed_with(fixed);
         },
         Fixed,
         "143.0.3650.58",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed}}},
        {"a fixed folder by the variable, relative: from the program's folder",
         [&] { return fixed_with(relative); },
         Fixed,
         "143.0.3650.58",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"relative-runtime"}}},
        {"a fixed folder by the variable, under \\Edge\\Application\\",
         [&] { return fixed_with(edge); },
         Fixed,
         "143.0.3650.58",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", edge}}},
        {"a fixed folder by the variable without the client library: none, not the installed runtime",
         [&] {
             install_runtime(Scope::Machine, kStable, kVersion);
             // The folder exists but is empty. A fixed folder, once named, is the only place
             // looked in: the whole runtime installed above must not be taken instead.
             fs::create_directories(fs::path(fixed));
             return std::wstring();
         },
         Fixed,
         "",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed}}},
        {"a fixed folder by the machine's policy for the program's name",
         [&] {
             install_runtime(Scope::Machine, kStable, kVersion);
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", probe_name, fixed);
             return fixed_with(fixed);
         },
         Fixed, "143.0.3650.58"},
        {"a fixed folder by the user's policy for every program",
         [&] {
             policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder", L"*", fixed);
             return fixed_with(fixed);
         },
         Fixed, "143.0.3650.58"},
        {"a fixed folder by policy, relative",
         [&] {
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"*", L"relative-runtime");
             return fixed_with(relative);
         },
         Fixed, "143.0.3650.58"},
        {"a fixed folder by policy, under \\Edge\\Application\\",
         [&] {
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", probe_name, edge);
             return fixed_with(edge);
         },
         Fixed, "143.0.3650.58"},
        {"an empty policy value for the program ends the look-up before \"*\"",
         [&] {
             // The fixed folder is a working runtime, so reading on to "*" would start it and show
             // kind Fixed. The empty value hides "*" and names no folder itself, which leaves the
             // installed runtime.
             fixed_with(fixed);
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", probe_name, L"");
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"*", fixed);
             return install_runtime(Scope::Machine, kStable, kVersion);
         },
         Installed, "143.0.3650.58"},
        // Microsoft documents a policy value named after the app user model
        // id; the loader under Wine does not follow one (observed), and the
        // search follows the loader. A real Windows may differ.
        {"a policy value by the app user model id only: not followed",
         [&] {
             fixed_with(fixed);
             policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder", L"Tamo.Probe.AppId", fixed);
             return install_runtime(Scope::Machine, kStable, kVersion);
         },
         Installed,
         "143.0.3650.58",
         {{L"TAMO_PROBE_APP_ID", L"Tamo.Probe.AppId"}}},
        {"a fixed folder whose file version and product version text differ: the product version text",
         [&] { return fixed_with(fixed, widen(TAMO_STAND_IN_CLIENT_PRODUCT_DIFFERS)); },
         Fixed,
         "144.0.3700.1",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed}}},
        {"a fixed folder of runtime 86.0.616.0",
         [&] { return fixed_with(fixed, widen(TAMO_STAND_IN_CLIENT_OLDEST)); },
         Fixed,
         "86.0.616.0",
         {{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixed}},
         Differs::ShellRefusesOldFixed},
        {"three channels, most stable first",
         [] { return three_channels(application_folder(Scope::Machine) + L"\\" + kVersion); }, Installed,
         "143.0.3650.58"},
        {"three channels, WEBVIEW2_RELEASE_CHANNEL_PREFERENCE=1",
         [&] { return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0")); },
         Installed,
         "146.0.3800.0 canary",
         {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}}},
        {"three channels, the user's ReleaseChannelPreference policy 1 for every program",
         [&] {
             policy(HKEY_CURRENT_USER, L"ReleaseChannelPreference", L"*", L"1");
             return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0"));
         },
         Installed, "146.0.3800.0 canary"},
        {"three channels, WEBVIEW2_CHANNEL_SEARCH_KIND=1",
         [&] { return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0")); },
         Installed,
         "146.0.3800.0 canary",
         {{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}}},
        {"three channels, the machine's ChannelSearchKind policy 1 for the program",
         [&] {
             policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind", probe_name, L"1");
             return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0"));
         },
         Installed, "146.0.3800.0 canary"},
        {"three channels, the machine's ChannelSearchKind policy 1 for every program",
         [&] {
             policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind", L"*", L"1");
             return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0"));
         },
         Installed, "146.0.3800.0 canary"},
        {"three channels, the newer setting decides over the older: PREFERENCE=1, SEARCH_KIND=0",
         [&] { return three_channels(application_folder(Scope::Machine) + L"\\" + kVersion); },
         Installed,
         "143.0.3650.58",
         {{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1"}, {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"0"}}},
        {"three channels, WEBVIEW2_RELEASE_CHANNELS=2: Dev only",
         [&] { return three_channels(user_folder(L"Edge Dev", L"145.0.3750.0")); },
         Installed,
         "145.0.3750.0 dev",
         {{L"WEBVIEW2_RELEASE_CHANNELS", L"2"}}},
        {"three channels, WEBVIEW2_RELEASE_CHANNELS=1: Beta, not installed",
         [] { return three_channels(); },
         Installed,
         "",
         {{L"WEBVIEW2_RELEASE_CHANNELS", L"1"}}},
        {"three channels, the machine's ReleaseChannels policy \"3,2\"",
         [&] {
             // 3 is listed first, yet Dev, 2, is expected over Canary, 3: the list says which
             // channels may be used, while their order still goes from most stable.
             policy(HKEY_LOCAL_MACHINE, L"ReleaseChannels", L"*", L"3,2");
             return three_channels(user_folder(L"Edge Dev", L"145.0.3750.0"));
         },
         Installed, "145.0.3750.0 dev"},
        {"three channels, WEBVIEW2_RELEASE_CHANNELS=0,3 and SEARCH_KIND=1",
         [&] { return three_channels(user_folder(L"Edge SxS", L"146.0.3800.0")); },
         Installed,
         "146.0.3800.0 canary",
         {{L"WEBVIEW2_RELEASE_CHANNELS", L"0,3"}, {L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1"}}},
    };
    const std::wstring loader = widen(TAMO_WEBVIEW2_LOADER);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_all();
        const std::wstring expected = c.install();
        // Lives for one pass, the early continue included, so a case's variables are gone before
        // the next case; the probe inherits them when it is started.
        std::vector<std::unique_ptr<ScopedEnvironment>> variables;
        for (const auto& [name, value] : c.variables)
            variables.push_back(std::make_unique<ScopedEnvironment>(name, value));
        Choice by_loader;
        {
            // Must be set before the probe starts and to the file ask reads; the block ends it
            // before the search gets its own log.
            const ScopedEnvironment log(L"TAMO_STANDIN_WEBVIEW_LOG", loader_log_);
            by_loader = ask(L"loader \"" + loader + L"\"", loader_log_);
        }
        Choice by_search;
        {
            const ScopedEnvironment log(L"TAMO_STANDIN_WEBVIEW_LOG", search_log_);
            by_search = ask(L"builtin", search_log_);
        }
        const std::string said = "\nloader said:\n" + by_loader.said + "search said:\n" + by_search.said;

        // Microsoft's loader: the runtime of the situation, or none.
        const std::string module = json_escaped(narrow(client_library_in(expected)));
        // Checks that the client library was entered exactly once and with what. The ASSERT leaves
        // only this lambda, so the loop goes on after it, which is why the last comparison tests
        // again that both have entries.
        const auto expect_started = [&](const Choice& choice, const char* who) {
            ASSERT_EQ(choice.entries.size(), 1u) << who << said;
            // The closing quote keeps a longer path from matching, and the comma below does the
            // same for the kind, where 1 would also be found in 10.
            EXPECT_NE(choice.entries.front().find(R"("module":")" + module + "\""), std::string::npos)
                << who << ": " << choice.entries.front();
            EXPECT_NE(choice.entries.front().find(R"("runtimeKind":)" +
                                                  std::to_string(static_cast<int>(c.kind)) + ","),
                      std::string::npos)
                << who << ": " << choice.entries.front();
            EXPECT_EQ(choice.completed, "hr=0x00000000") << who << said;
        };
        // For none the loader must give the not-found code and an empty text. create only must not
        // be a success, so it may be another failure or empty when nothing was called.
        if (expected.empty()) {
            EXPECT_EQ(by_loader.version, std::string("hr=") + kNoRuntime + " text=") << said;
            EXPECT_NE(by_loader.create, "hr=0x00000000") << said;
            EXPECT_TRUE(by_loader.entries.empty()) << said;
        } else {
            // Holds for the old fixed runtime too: the loader is expected to start it, and just
            // the search differs.
            EXPECT_EQ(by_loader.version, std::string("hr=0x00000000 text=") + c.version) << said;
            expect_started(by_loader, "loader");
        }

        // The built-in search: the same, unless the situation says otherwise.
        if (expected.empty() || c.differs == Differs::ShellRefusesOldFixed) {
            // Without entries the client library's entry point was not reached, so the refusal has
            // to come before that call. There is then no record to compare, hence the continue.
            EXPECT_EQ(by_search.version, "none") << said;
            EXPECT_TRUE(by_search.entries.empty()) << said;
            continue;
        }
        EXPECT_EQ(by_search.version, std::string("hr=0x00000000 text=") + c.version) << said;
        EXPECT_EQ(by_search.folder, narrow(expected) + " kind=" + std::to_string(static_cast<int>(c.kind)))
            << said;
        expect_started(by_search, "search");
        // Everything the client library was handed, the same from both.
        if (!by_loader.entries.empty() && !by_search.entries.empty()) {
            // Whole records are compared, so a difference in an argument the checks above do not
            // name, such as the profile folder, shows here.
            EXPECT_EQ(by_search.entries.front(), by_loader.entries.front());
        }
    }
}

const std::string kRoot = TAMO_SERVICE_ROOT;

// The product installer's shell, installed per user as a user installs it,
// with Microsoft's loader beside it, as the installer puts it there.
class InstalledShellWithLoader : public RuntimeChoice {
protected:
    void SetUp() override {
        RuntimeChoice::SetUp();
        local_ = known_folder(FOLDERID_LocalAppData);
        install_dir_ = local_ + L"\\Programs\\Tamo";
        // An earlier install is removed before the installer runs, so the two files found
        // afterwards are proof that this run put them there.
        clear_shell();
        const std::wstring installer = widen(TAMO_INSTALLER);
        const auto done = run_process(installer, L"\"" + installer + L"\" /S");
        ASSERT_EQ(done.exit_code, 0u) << done.out << done.err;
        ASSERT_TRUE(present(install_dir_ + L"\\tamo.exe"));
        ASSERT_TRUE(present(install_dir_ + L"\\WebView2Loader.dll"));
        DeleteFileW(log_.c_str());
    }
    void TearDown() override {
        clear_shell();
        DeleteFileW(log_.c_str());
        RuntimeChoice::TearDown();
    }

    // Takes an install away by hand: program folder, data folder, shortcut, and the class and
    // uninstall keys. The folder is checked because files still in use cannot be deleted, and
    // leftovers would pass for a fresh install; the rest may be missing, so its results are not
    // looked at.
    void clear_shell() {
        remove_folder(install_dir_);
        ASSERT_FALSE(present(install_dir_));
        remove_folder(local_ + L"\\ru.tamoapp.tamo");
        DeleteFileW(known_folder(FOLDERID_Programs).append(L"\\Tamo.lnk").c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\tamo");
        RegDeleteTreeW(HKEY_CURRENT_USER,
                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ru.tamoapp.tamo");
    }

    std::wstring local_, install_dir_;
    const std::wstring log_ = test_folder() + L"\\runtime-choice-shell.log";
    // Declared after log_ because members are built in that order and this one reads it. It lasts
    // for the whole test, so every shell started inherits the log's path.
    const ScopedEnvironment log_variable_{L"TAMO_STANDIN_WEBVIEW_LOG", log_};
};

// The shell as installed, through Microsoft's loader beside it: the stand-in
// page when a runtime is installed as the real one installs itself, the
// missing-runtime dialog when none is; and with the loader taken out of the
// install folder (a damaged install), the built-in search finds the same
// runtime.
TEST_F(InstalledShellWithLoader, ReachesThePageThroughMicrosoftsLoaderOrShowsTheDialog) {
    struct Case {
        const char* name;
        std::function<std::wstring()> install;  // the runtime's folder; empty: the dialog
        bool remove_loader = false;
    };
    const Case cases[] = {
        {"machine-wide", [] { return install_runtime(Scope::Machine, kStable, kVersion); }},
        {"per user", [] { return install_runtime(Scope::User, kStable, kVersion); }},
        {"none", [] { return std::wstring(); }},
        {"an old runtime only",
         [] {
             install_runtime(Scope::Machine, kStable, kOldVersion);
             return std::wstring();
         }},
        {"machine-wide, the loader removed: the built-in search",
         [] { return install_runtime(Scope::Machine, kStable, kVersion); }, true},
        {"per user, the loader removed: the built-in search",
         [] { return install_runtime(Scope::User, kStable, kVersion); }, true},
    };
    const std::wstring loader = install_dir_ + L"\\WebView2Loader.dll";
    const std::wstring kept = test_folder() + L"\\runtime-choice-kept-loader.dll";
    // The cases delete the loader from the install folder, so a copy outside it lets each later
    // case start from a complete install without running the installer again.
    ASSERT_TRUE(CopyFileW(loader.c_str(), kept.c_str(), FALSE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_all();
        // Otherwise the navigate line of the case before would end the wait below at once.
        DeleteFileW(log_.c_str());
        if (c.remove_loader) {
            DeleteFileW(loader.c_str());
            // With the loader still there the case could pass without the built-in search having
            // been used.
            ASSERT_FALSE(present(loader));
        } else {
            // FALSE lets the copy overwrite, so it works whether or not the case before removed
            // the loader.
            ASSERT_TRUE(CopyFileW(kept.c_str(), loader.c_str(), FALSE));
        }
        const std::wstring folder = c.install();
        const RunningProgram shell(install_dir_ + L"\\tamo.exe", L"");
        if (folder.empty()) {
            EXPECT_NE(wait_for_window(shell, L"#32770", L"Error"), nullptr)
                << "no missing-runtime dialog; the shell "
                << (shell.running() ? "is still running" : "has ended");
            continue;
        }
        // The environment is created before a page can be opened, so once this line is there the
        // environment's record is too.
        ASSERT_TRUE(wait_for_stand_in_webview_line(log_, R"({"event":"navigate","uri":")" + kRoot + R"("})",
                                                   kDeadlineMs))
            << "the shell did not reach its page";
        const auto lines = stand_in_webview_record(log_);
        ASSERT_FALSE(lines.empty());
        const std::string& environment = lines.front();
        // Every runtime in this table is an installed one, none a fixed folder, so one kind fits
        // all cases.
        EXPECT_NE(
            environment.find(R"("entry":"CreateWebViewEnvironmentWithOptionsInternal","runtimeKind":0,)"),
            std::string::npos)
            << environment;
        // The path shows which runtime was started, not who found it; for the cases without the
        // loader that follows from the file being gone.
        EXPECT_NE(environment.find(R"("module":")" + json_escaped(narrow(client_library_in(folder))) + "\""),
                  std::string::npos)
            << environment;
    }
    // Lies outside the install folder, so clear_shell does not remove it.
    DeleteFileW(kept.c_str());
}

}  // namespace
}  // namespace tamo::platform::win32::testing
