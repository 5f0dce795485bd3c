// The installer hand-off through the real shell: a stand-in installer
// records the command line ShellExecuteW gave it. The packages are the stand-
// in program itself (an executable), a compound-file header for the Windows
// Installer form (whose msiexec is the stand-in again), and a zip archive.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <zip.h>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_launcher.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"
#include "process_runner.hpp"
#include "update/fs_temp_files.hpp"
#include "update/install.hpp"

namespace tamo::platform::win32 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Asks twice: the first call returns the size with the terminating null, the second the length
// without it, so the final resize drops the null. A value of four characters gives 5, then 4. An
// unset variable and an empty one both come back as an empty string.
std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check the
// size themselves.
Bytes read_file(const std::wstring& path) {
    std::ifstream in{std::filesystem::path(path), std::ios::binary};
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The arguments a program sees for a command line.
std::vector<std::string> arguments_of(const std::string& command_line) {
    int count = 0;
    // The returned array and the strings it points to are one allocation, so the single LocalFree
    // below releases them all, and each word must be copied out before it.
    LPWSTR* words = CommandLineToArgvW(widen(command_line).c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(words[i]));
    LocalFree(words);
    return out;
}

// The first two lines of the record file, in the order wait_for_record reads them.
struct Recorded {
    std::string command_line;
    std::string program;
};

// Takes the place of ending the process: the call returns, so the test goes on and can check both
// the status and how many times an exit was asked for.
class RecordingExit final : public update::ProcessExit {
public:
    void exit_process(int status) override { statuses.push_back(status); }
    std::vector<int> statuses;
};

// Answers with a folder the test chose, so that the lookup of msiexec.exe lands on a file the test
// put there, or finds none.
class FixedSystemFolder final : public update::SystemFolder {
public:
    explicit FixedSystemFolder(std::string folder) : folder_(std::move(folder)) {}
    Result<std::string> system_folder() override { return folder_; }

private:
    std::string folder_;
};

// Runs update::install_update with the real temporary files and the real shell launcher; just the
// process exit, and in some tests the system folder, are replaced. Each test gets a fresh fixture,
// so the recorded statuses and the pre-exit count start empty.
class InstallerHandOff : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t unique[64];
        swprintf(unique, 64, L"\\tamo-handoff-%lu", GetCurrentProcessId());
        work_ = widen(temp_folder().value()) + unique;
        CreateDirectoryW(work_.c_str(), nullptr);
        record_ = work_ + L"\\record.txt";
        // wait_for_record takes the mere existence of this file as the sign that the installer
        // ran, so a leftover one would be read as this test's result.
        DeleteFileW(record_.c_str());
        SetEnvironmentVariableW(L"TAMO_STAND_IN_RECORD", record_.c_str());
        stand_in_ = read_file(testing::helper_path(L"tamo_stand_in_installer.exe"));
        ASSERT_GT(stand_in_.size(), 2u);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TAMO_STAND_IN_RECORD", nullptr);
        SHFILEOPSTRUCTW op{};
        // pFrom is a list of paths ended by an extra null: one is appended here and c_str()
        // supplies the other. Without it the shell would read on past the path.
        std::wstring from = work_ + L'\0';
        op.wFunc = FO_DELETE;
        op.pFrom = from.c_str();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }

    // The installer runs on its own after the hand-off: wait for its record.
    Recorded wait_for_record() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (GetFileAttributesW(record_.c_str()) != INVALID_FILE_ATTRIBUTES) {
                std::ifstream in{std::filesystem::path(record_)};
                Recorded r;
                std::getline(in, r.command_line);
                std::getline(in, r.program);
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // This failure does not stop the test: the caller carries on with an empty record.
        ADD_FAILURE() << "the stand-in installer left no record";
        return {};
    }

    // The version and product name fixed here reappear in the names the tests expect, such as
    // Tamo-1.8.0-installer.exe and the Tamo-1.8.0-updater- folders.
    update::AvailableUpdate release(update::InstallMode mode, std::vector<std::string> process_args) {
        update::AvailableUpdate u;
        u.version = "1.8.0";
        u.current_version = "1.7.11";
        u.product_name = "Tamo";
        u.windows.install_mode = mode;
        u.process_args = std::move(process_args);
        return u;
    }

    // The environment is built from the local temp and launcher, which live until install_update
    // has returned. The callback counts its runs, so a test can tell a failure before the clean-up
    // from one after it.
    Status install(const update::AvailableUpdate& u, const Bytes& package, update::SystemFolder& system) {
        update::FsTempFiles temp;
        ShellLauncher launcher;
        update::InstallEnvironment env{temp, launcher, exit_, system, [this] { ++pre_exit_runs_; }};
        return update::install_update(u, package, env);
    }

    std::wstring work_;
    std::wstring record_;
    Bytes stand_in_;
    RecordingExit exit_;
    Win32SystemFolder system_;
    int pre_exit_runs_ = 0;
};

TEST_F(InstallerHandOff, TheShellStartsTheProgramWithTheParametersAsGiven) {
    const std::wstring program = work_ + L"\\My Installer.exe";
    ASSERT_TRUE(
        CopyFileW(testing::helper_path(L"tamo_stand_in_installer.exe").c_str(), program.c_str(), FALSE));
    ShellLauncher launcher;
    const std::string parameters = "/S /ARGS \"tamo://chat/a b\" LAUNCHAPPARGS=\"\"\"x\"\"\" ü";
    ASSERT_TRUE(launcher.open(narrow(program), parameters));
    const auto r = wait_for_record();
    EXPECT_EQ(r.program, narrow(program));
    // Compares the raw tail, because different quoting can split into the same words.
    EXPECT_TRUE(r.command_line.ends_with(" " + parameters)) << r.command_line;
    const auto args = arguments_of(r.command_line);
    ASSERT_GE(args.size(), 4u) << r.command_line;
    EXPECT_EQ(args[0], narrow(program));
    EXPECT_EQ(args[3], "tamo://chat/a b");
}

TEST_F(InstallerHandOff, AMissingProgramFailsWithTheSystemText) {
    ShellLauncher launcher;
    const auto started = launcher.open(narrow(work_) + "\\missing.exe", "/S");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, system_message(ERROR_FILE_NOT_FOUND) + " (os error 2)");
}

TEST_F(InstallerHandOff, AnNsisStyleInstallerGetsTheQuietAndRelaunchSwitches) {
    ASSERT_TRUE(install(release(update::InstallMode::Quiet, {"tamo://chat/abc"}), stand_in_, system_));
    const auto r = wait_for_record();
    EXPECT_TRUE(r.program.ends_with("\\Tamo-1.8.0-installer.exe")) << r.program;
    EXPECT_NE(r.program.find("\\Tamo-1.8.0-updater-"), std::string::npos) << r.program;
    const auto args = arguments_of(r.command_line);
    // The program's own path at index 0 is skipped; it was checked above through the record.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"/S", "/UPDATE", "/R", "/ARGS", "tamo://chat/abc"}));
    EXPECT_TRUE(r.command_line.ends_with(" /S /UPDATE /R /ARGS \"tamo://chat/abc\"")) << r.command_line;
    EXPECT_EQ(exit_.statuses, std::vector<int>{0});
    EXPECT_EQ(pre_exit_runs_, 1);
}

TEST_F(InstallerHandOff, AWindowsInstallerPackageGoesToMsiexecOfTheSystemFolder) {
    // The system folder of this run holds the stand-in as msiexec.exe.
    const std::wstring system = work_ + L"\\system";
    CreateDirectoryW(system.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(testing::helper_path(L"tamo_stand_in_installer.exe").c_str(),
                          (system + L"\\msiexec.exe").c_str(), FALSE));
    FixedSystemFolder fixed(narrow(system));
    Bytes msi = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
    // A temporary folder with a space in its path, as for a user "Jane Doe".
    const std::wstring temp = work_ + L"\\Jane Doe";
    CreateDirectoryW(temp.c_str(), nullptr);
    const std::wstring saved_tmp = environment(L"TMP");
    SetEnvironmentVariableW(L"TMP", temp.c_str());

    // The argument -x=a b is first quoted as -x="a b", then its quotes are doubled inside the
    // quoted property, giving LAUNCHAPPARGS="-x=""a b""" in the check below.
    const auto installed = install(release(update::InstallMode::Passive, {"-x=a b"}), msi, fixed);
    // Restored before the assertion, which would leave the test on failure and keep TMP changed
    // for later tests. A null value removes the variable, matching one that was unset before.
    SetEnvironmentVariableW(L"TMP", saved_tmp.empty() ? nullptr : saved_tmp.c_str());
    ASSERT_TRUE(installed) << installed.error().message;
    const auto r = wait_for_record();
    EXPECT_EQ(r.program, narrow(system) + "\\msiexec.exe");
    const auto args = arguments_of(r.command_line);
    ASSERT_GE(args.size(), 3u) << r.command_line;
    EXPECT_EQ(args[1], "/i");
    EXPECT_TRUE(args[2].starts_with(narrow(temp) + "\\Tamo-1.8.0-updater-")) << args[2];
    EXPECT_TRUE(args[2].ends_with("\\Tamo-1.8.0-installer.msi")) << args[2];
    // The package must still be on disk, unchanged, after the hand-off, since msiexec opens it by
    // path.
    EXPECT_EQ(read_file(widen(args[2])), msi);
    // Windows Installer reads its own quoting: the text must arrive as built,
    // the package path as one quoted argument.
    EXPECT_TRUE(r.command_line.ends_with(
        " /i \"" + args[2] +
        "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"-x=\"\"a b\"\"\""))
        << r.command_line;
    EXPECT_EQ(exit_.statuses, std::vector<int>{0});
}

Bytes zip_of(const std::vector<std::pair<std::string, Bytes>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close releases the archive's hold on the source; this extra reference keeps the buffer
    // readable afterwards, until zip_source_free below.
    zip_source_keep(buffer);
    for (const auto& [name, data] : entries) {
        // With the last argument 0, libzip neither copies nor frees the data, so entries must
        // outlive zip_close, which is when the bytes are read.
        zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    zip_source_open(buffer);
    // The position at the end is the archive's size; the seek back to the start is needed before
    // reading.
    zip_source_seek(buffer, 0, SEEK_END);
    const auto size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    Bytes out(static_cast<std::size_t>(size));
    zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

TEST_F(InstallerHandOff, AZipArchiveIsExtractedAndItsInstallerStarted) {
    // The text file comes first, so starting simply the first entry would fail this test.
    const Bytes archive = zip_of({{"README.txt", Bytes{'h', 'i'}}, {"setup.exe", stand_in_}});
    ASSERT_TRUE(install(release(update::InstallMode::BasicUi, {}), archive, system_));
    const auto r = wait_for_record();
    EXPECT_TRUE(r.program.ends_with("\\setup.exe")) << r.program;
    const auto args = arguments_of(r.command_line);
    // BasicUi adds neither /S nor /R, and /ARGS is written even with no arguments to follow it.
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"/UPDATE", "/ARGS"}));
}

// The updater folders in the temporary folder now.
std::vector<std::wstring> updater_folders() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = widen(temp_folder().value()) + L"\\Tamo-1.8.0-updater-*";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Sorted so that two snapshots compare equal whatever order the search returns.
    std::ranges::sort(names);
    return names;
}

TEST_F(InstallerHandOff, AnArchiveWithoutAnInstallerLeavesNothingBehind) {
    // Successful hand-offs keep their folders (the installer runs from
    // there); a failed one removes its own.
    const auto before = updater_folders();
    // The upper-case SETUP.EXE holds a real program, yet is not accepted as an installer: the name
    // match is case-sensitive.
    const Bytes archive = zip_of({{"README.txt", Bytes{'h', 'i'}}, {"SETUP.EXE", stand_in_}});
    const auto done = install(release(update::InstallMode::Quiet, {}), archive, system_);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "binary for the current target not found in the archive");
    EXPECT_TRUE(exit_.statuses.empty());
    // The archive is rejected before the clean-up callback, so the application could keep running.
    EXPECT_EQ(pre_exit_runs_, 0);
    EXPECT_EQ(updater_folders(), before);
}

// The clean-up before exit has run when the start fails (here: no msiexec in
// the system folder): the window and the tray are gone, so the shell ends
// with its own status, and its folder goes first.
TEST_F(InstallerHandOff, AnInstallerThatCannotStartEndsTheShellWithStatusOne) {
    const auto before = updater_folders();
    const std::wstring empty_system = work_ + L"\no-msiexec";
    CreateDirectoryW(empty_system.c_str(), nullptr);
    FixedSystemFolder fixed(narrow(empty_system));
    const Bytes msi = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
    const auto done = install(release(update::InstallMode::Passive, {}), msi, fixed);
    // Control comes back here with an error because exit_ only records the status.
    ASSERT_FALSE(done);
    // The system's text for its own reason (Wine and Windows differ here).
    EXPECT_NE(done.error().message.find(" (os error "), std::string::npos) << done.error().message;
    EXPECT_EQ(pre_exit_runs_, 1);
    EXPECT_EQ(exit_.statuses, std::vector<int>{update::kInstallerNotStartedStatus});
    EXPECT_EQ(updater_folders(), before);
}

}  // namespace
}  // namespace tamo::platform::win32
