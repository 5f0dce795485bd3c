// The NSIS installer under Wine: what a silent install leaves in the user's
// folders and registry, the update switches as the shell's own hand-off
// writes them, and the uninstaller.
//
// Two installers: the product one (the real shell inside, with Microsoft's
// WebView2Loader.dll and its licence notice beside it), for the installed
// layout; and one built around the stand-in installer program in the
// shell's place, which records the command line it is started with, for the
// relaunch. The second carries the stand-in runtime's WebView2Loader.dll
// instead and waits only a second for a running shell.
//
// These tests own the user's Tamo state in the test prefix (install folder,
// shortcut, scheme, uninstall entry, Run value, profile): each starts by
// clearing it, and CTest keeps the other tests that touch it from running
// at the same time (RESOURCE_LOCK).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "deeplink/scheme_registration.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_shortcut.hpp"
#include "platform/win32/win32_text.hpp"
#include "process_runner.hpp"
#include "update/installer_command.hpp"

namespace tamo::platform::win32 {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kIdentifier[] = L"ru.tamoapp.tamo";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ru.tamoapp.tamo";
constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\tamo";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        throw std::runtime_error("known folder");
    std::wstring out = path;
    CoTaskMemFree(path);
    return out;
}

std::optional<std::wstring> reg_string(const std::wstring& key, const wchar_t* name) {
    wchar_t data[2048] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    return std::wstring(data);
}

std::optional<DWORD> reg_dword(const std::wstring& key, const wchar_t* name) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return data;
}

bool reg_key_exists(const wchar_t* key) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void set_reg_string(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Not std::filesystem::exists: under Wine the mingw runtime's stat of a file
// leaves its folder in use, and the folder can then not be removed.
bool present(const fs::path& p) {
    return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Through the shell, as the other Wine tests do.
void remove_folder(const std::wstring& folder) {
    SHFILEOPSTRUCTW op{};
    const std::wstring from = folder + L'\0';
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

std::string quoted(const std::wstring& path) {
    return "\"" + narrow(path) + "\"";
}

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Installer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override {
        local_ = known_folder(FOLDERID_LocalAppData);
        install_dir_ = local_ + L"\\Programs\\Tamo";
        shortcut_ = known_folder(FOLDERID_Programs) + L"\\Tamo.lnk";
        profile_ = local_ + L"\\" + kIdentifier;
        work_ = widen(temp_folder().value()) + L"\\tamo-installer-test";
        record_ = work_ + L"\\record.txt";
        clear_user_state();
        fs::create_directories(fs::path(work_));
        SetEnvironmentVariableW(L"TAMO_STAND_IN_RECORD", record_.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TAMO_STAND_IN_RECORD", nullptr);
        clear_user_state();
    }

    // Whatever an earlier run (or an earlier test) left.
    void clear_user_state() {
        for (const auto& folder : {install_dir_, work_}) {
            remove_folder(folder);
            ASSERT_FALSE(present(fs::path(folder))) << narrow(folder);
        }
        std::error_code ec;
        fs::remove(fs::path(shortcut_), ec);
        RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Tamo");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Tamo");
    }

    static testing::Finished run(const std::wstring& program, const std::string& parameters) {
        return testing::run_process(program, L"\"" + program + L"\" " + widen(parameters));
    }
    static std::wstring product_installer() { return widen(TAMO_INSTALLER); }
    static std::wstring stand_in_installer() { return widen(TAMO_STAND_IN_SHELL_INSTALLER); }

    // The uninstaller copies itself away and returns at once when started in
    // place; started from a copy with _?= it works in the foreground, the way
    // NSIS runs its own copy.
    testing::Finished uninstall(const std::string& switches) {
        const std::wstring copy = work_ + L"\\uninstall-copy.exe";
        EXPECT_TRUE(CopyFileW((install_dir_ + L"\\uninstall.exe").c_str(), copy.c_str(), FALSE));
        return run(copy, switches + " _?=" + narrow(install_dir_));
    }

    // The relaunched program runs on its own after the installer: wait for
    // its record (command line, its own path, its process id), then for its
    // end, since its current folder is the install folder.
    std::vector<std::string> wait_for_record() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (present(fs::path(record_))) {
                std::ifstream in{fs::path(record_)};
                std::vector<std::string> lines(3);
                for (auto& line : lines) std::getline(in, line);
                const DWORD pid = static_cast<DWORD>(std::stoul(lines[2]));
                if (const KernelHandle relaunched(OpenProcess(SYNCHRONIZE, FALSE, pid));
                    relaunched.get() != nullptr) {
                    WaitForSingleObject(relaunched.get(), 60000);
                }
                return lines;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the relaunched program left no record";
        return {"", "", ""};
    }

    std::wstring local_, install_dir_, shortcut_, profile_, work_, record_;
};

std::vector<std::string> arguments_of(const std::string& command_line) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(widen(command_line).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(words[i]));
    LocalFree(words);
    return out;
}

TEST_F(Installer, ASilentInstallLeavesTheShellTheSchemeTheShortcutAndTheUninstallEntry) {
    const auto done = run(product_installer(), "/S");
    ASSERT_EQ(done.exit_code, 0u) << done.out << done.err;

    const fs::path dir(install_dir_);
    for (const char* file : {"tamo.exe", "LICENSE.txt", "uninstall.exe"}) {
        EXPECT_TRUE(present(dir / file)) << file;
    }
    // Microsoft's loader, byte for byte as the SDK has it (so with
    // Microsoft's own signature), and the SDK's licence as its notice.
    const std::pair<const char*, const char*> from_sdk[] = {
        {"WebView2Loader.dll", TAMO_WEBVIEW2_LOADER},
        {"WebView2Loader.LICENSE.txt", TAMO_WEBVIEW2_LICENSE},
    };
    for (const auto& [file, sdk] : from_sdk) {
        const std::string expected = file_bytes(fs::path(widen(sdk)));
        ASSERT_FALSE(expected.empty()) << sdk;
        EXPECT_TRUE(file_bytes(dir / file) == expected) << file << " is not the SDK's " << sdk;
    }
    // Nothing of the installer's own helpers stays behind.
    EXPECT_FALSE(present(dir / "tamo-tool.exe"));

    // The layout the shell's own scheme registration writes and checks (on
    // Windows through HKEY_CLASSES_ROOT, which Wine does not merge with the
    // user's classes, so the user's key is read here).
    const std::wstring shell = install_dir_ + L"\\tamo.exe";
    const std::wstring key = kSchemeKey;
    EXPECT_EQ(reg_string(key, nullptr), L"URL:ru.tamoapp.tamo protocol");
    EXPECT_EQ(reg_string(key, L"URL Protocol"), L"");
    EXPECT_EQ(reg_string(key + L"\\DefaultIcon", nullptr), shell + L",0");
    EXPECT_EQ(reg_string(key + L"\\shell\\open\\command", nullptr), L"\"" + shell + L"\" \"%1\"");
    EXPECT_EQ(reg_string(key + L"\\shell\\open\\command", nullptr),
              widen(deeplink::open_command(deeplink::registered_program_path(narrow(shell)))));

    const std::wstring entry = kUninstallKey;
    EXPECT_EQ(reg_string(entry, L"DisplayName"), L"Tamo");
    EXPECT_EQ(reg_string(entry, L"DisplayVersion"), widen(TAMO_VERSION));
    EXPECT_EQ(reg_string(entry, L"Publisher"), L"Tamo");
    EXPECT_EQ(reg_string(entry, L"InstallLocation"), install_dir_);
    EXPECT_EQ(reg_string(entry, L"UninstallString"), L"\"" + install_dir_ + L"\\uninstall.exe\"");
    EXPECT_EQ(reg_string(entry, L"QuietUninstallString"), L"\"" + install_dir_ + L"\\uninstall.exe\" /S");
    EXPECT_EQ(reg_string(entry, L"DisplayIcon"), shell + L",0");
    EXPECT_EQ(reg_dword(entry, L"NoModify"), 1u);
    EXPECT_EQ(reg_dword(entry, L"NoRepair"), 1u);

    auto link = read_shortcut(shortcut_);
    ASSERT_TRUE(link.has_value()) << link.error().message;
    EXPECT_EQ(fs::path(link->target), fs::path(shell));
    // Its application identity is not read back: Wine's shell links accept
    // properties but do not keep them in the file.

    // Launch at login stays the user's choice: an install never writes it.
    EXPECT_EQ(reg_string(kRunKey, L"Tamo"), std::nullopt);
}

TEST_F(Installer, TheUninstallerRemovesWhatWasInstalledAndKeepsTheProfileUnlessAsked) {
    // Both put a WebView2Loader.dll in the folder, the product one with its
    // licence notice: the folder is removed only when nothing is left in it.
    struct Case {
        std::wstring installer;
        const char* switches;
        bool profile_kept;
    };
    for (const Case& c :
         {Case{product_installer(), "/S", true}, Case{stand_in_installer(), "/S /REMOVEDATA", false}}) {
        SCOPED_TRACE(c.switches);
        clear_user_state();
        fs::create_directories(fs::path(work_));
        const auto installed = run(c.installer, "/S");
        ASSERT_EQ(installed.exit_code, 0u);
        // What the shell adds while it is used: launch at login, the profile.
        set_reg_string(kRunKey, L"Tamo", L"\"" + install_dir_ + L"\\tamo.exe\" ");
        const BYTE approved[12] = {2};
        ASSERT_EQ(
            RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, L"Tamo", REG_BINARY, approved, sizeof(approved)),
            ERROR_SUCCESS);
        const fs::path marker = fs::path(profile_) / "EBWebView" / "installer-test-marker";
        fs::create_directories(marker.parent_path());
        std::ofstream(marker) << "signed in";

        const auto removed = uninstall(c.switches);
        ASSERT_EQ(removed.exit_code, 0u) << removed.out << removed.err;

        EXPECT_FALSE(present(fs::path(install_dir_)));
        EXPECT_FALSE(present(fs::path(shortcut_)));
        EXPECT_FALSE(reg_key_exists(kSchemeKey));
        EXPECT_FALSE(reg_key_exists(kUninstallKey));
        EXPECT_EQ(reg_string(kRunKey, L"Tamo"), std::nullopt);
        EXPECT_FALSE(RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, L"Tamo", RRF_RT_ANY, nullptr, nullptr,
                                  nullptr) == ERROR_SUCCESS);
        EXPECT_EQ(present(marker), c.profile_kept);
    }
}

// The update hand-off exactly as the shell writes it: the installer ends up
// in the installed folder whatever the relaunch arguments hold, and the
// relaunched program gets them back one for one.
TEST_F(Installer, AnUpdateRelaunchesTheShellWithItsArgumentsAndTheyCannotAddSwitches) {
    const std::string evil = narrow(work_) + "\\evil";
    const std::vector<std::string> shell_args = {
        "tamo://chat/abc", "C:\\My Files\\",
        "x\" /D=" + evil,  // quoted as "x\" /D=...": NSIS itself reads /D= here
        "a\" /S \"b",      // and /S here
        "plain",
    };
    for (const auto mode : {update::InstallMode::Quiet, update::InstallMode::Passive}) {
        SCOPED_TRACE(mode == update::InstallMode::Quiet ? "quiet" : "passive");
        clear_user_state();
        fs::create_directories(fs::path(work_));
        update::InstallerOptions options;
        options.mode = mode;
        options.process_args = shell_args;
        const auto command = update::nsis_command(narrow(stand_in_installer()), options);

        const auto done = run(stand_in_installer(), command.parameters);
        ASSERT_EQ(done.exit_code, 0u) << command.parameters << "\n" << done.out << done.err;
        const auto record = wait_for_record();

        EXPECT_FALSE(present(fs::path(evil)));
        EXPECT_FALSE(present(fs::path(evil + "\"")));
        EXPECT_EQ(reg_string(kUninstallKey, L"InstallLocation"), install_dir_);
        EXPECT_EQ(fs::path(widen(record[1])), fs::path(install_dir_ + L"\\tamo.exe"));
        // The tail after /ARGS, as written, behind the installed program.
        const std::string tail = command.parameters.substr(command.parameters.find(" /ARGS ") + 7);
        EXPECT_EQ(record[0], quoted(install_dir_ + L"\\tamo.exe") + " " + tail);
        auto args = arguments_of(record[0]);
        ASSERT_FALSE(args.empty());
        args.erase(args.begin());
        EXPECT_EQ(args, shell_args);
    }
}

TEST_F(Installer, TheInstallFolderSwitchWorksOnlyWithoutRelaunchArguments) {
    struct Case {
        const char* name;
        std::string parameters;  // "<dir>" stands for the folder named with /D=
        bool installs_there;
    };
    const std::string dir = narrow(work_) + "\\chosen";
    const Case cases[] = {
        {"a user's /D=", "/S /D=" + dir, true},
        {"/D= behind /ARGS", "/S /R /ARGS /D=" + dir, false},
        {"/D= inside a quoted argument", "/S /R /ARGS \"x\\\" /D=" + dir + "\"", false},
        {"/D= with /UPDATE", "/S /UPDATE /D=" + dir, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_user_state();
        fs::create_directories(fs::path(work_));
        const auto done = run(stand_in_installer(), c.parameters);
        ASSERT_EQ(done.exit_code, 0u) << done.out << done.err;
        const std::wstring expected = c.installs_there ? widen(dir) : install_dir_;
        EXPECT_EQ(reg_string(kUninstallKey, L"InstallLocation"), expected);
        for (const char* file : {"tamo.exe", "WebView2Loader.dll", "LICENSE.txt", "uninstall.exe"}) {
            EXPECT_TRUE(present(fs::path(expected) / file)) << file;
        }
        EXPECT_EQ(present(fs::path(dir)), c.installs_there);
        // Relaunches end on their own; their record is not looked at here.
        if (c.parameters.find("/R") != std::string::npos) wait_for_record();
    }
}

// An update starts while the shell it replaces is still ending: the
// installer waits for the shell's single-instance mutex to go, and a shell
// that does not end makes it give up with nothing changed.
TEST_F(Installer, ARunningShellIsWaitedForAndOneThatStaysMakesTheInstallerGiveUp) {
    {
        const KernelHandle running(CreateMutexW(nullptr, TRUE, L"ru.tamoapp.tamo-sim"));
        ASSERT_TRUE(running.get() != nullptr);
        const auto done = run(stand_in_installer(), "/S /UPDATE");
        EXPECT_EQ(done.exit_code, 2u);
        EXPECT_FALSE(present(fs::path(install_dir_) / "tamo.exe"));
        EXPECT_FALSE(reg_key_exists(kUninstallKey));
    }
    const auto done = run(stand_in_installer(), "/S /UPDATE");
    EXPECT_EQ(done.exit_code, 0u);
    EXPECT_TRUE(present(fs::path(install_dir_) / "tamo.exe"));
}

}  // namespace
}  // namespace tamo::platform::win32
