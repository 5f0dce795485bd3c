// The folders the shell takes from the system.
#include <gtest/gtest.h>

#include <windows.h>

#include "deeplink/scheme_registration.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"
#include "process_runner.hpp"

namespace tamo::platform::win32 {
namespace {

// Checks path lookups against the live system by endings, existence and how results relate, not by
// fixed full paths. Results are narrow text and are widened before they go to GetFileAttributesW.
// A scope guard changes environment variables for two of the tests: the temporary folder has to
// follow TMP, while the system folder has to stay the same when SYSTEMROOT changes.
bool is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through intact.
std::string lower(std::string s) {
    for (auto& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t old[4096];
        const DWORD length = GetEnvironmentVariableW(name, old, 4096);
        // A value that does not fit gives the needed size in place of the copied length, so the
        // upper bound is tested before the buffer is read.
        had_ = length > 0 && length < 4096;
        if (had_) old_.assign(old, length);
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    // A copy would restore the variable a second time.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Kept as a pointer, so the name must outlive the guard; the tests pass literals.
    const wchar_t* name_;
    bool had_ = false;
    std::wstring old_;
};

TEST(Win32Paths, TheExecutableAndItsFolder) {
    const auto path = executable_path();
    const auto folder = executable_folder();
    ASSERT_TRUE(path && folder);
    EXPECT_TRUE(lower(*path).ends_with("\\win32_platform_test.exe")) << *path;
    // The exact match also shows that the folder comes without a trailing backslash.
    EXPECT_EQ(*folder + "\\win32_platform_test.exe", *path);
    EXPECT_TRUE(is_folder(*folder));
    EXPECT_NE(GetFileAttributesW(widen(*path).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32Paths, AVerbatimStartPathIsRegisteredWithoutItsPrefix) {
    const auto folder = executable_folder();
    ASSERT_TRUE(folder);
    const std::wstring plain = testing::helper_path(L"tamo_fatal_helper.exe");
    const auto done = testing::run_process(L"\\\\?\\" + plain, L"tamo_fatal_helper.exe exe");
    ASSERT_EQ(done.exit_code, 0u) << done.err;
    // Windows reports the path as the process was started; either way the
    // registration names the plain path.
    EXPECT_TRUE(done.out == narrow(plain) || done.out == "\\\\?\\" + narrow(plain)) << done.out;
    EXPECT_EQ(deeplink::registered_program_path(done.out), narrow(plain));
}

TEST(Win32Paths, TheTemporaryFolderFollowsTheUsersSetting) {
    const auto usual = temp_folder();
    ASSERT_TRUE(usual);
    EXPECT_TRUE(is_folder(*usual)) << *usual;
    // Callers append a backslash and a name themselves, as the next step does.
    EXPECT_FALSE(usual->ends_with("\\"));

    // The Cyrillic part shows that the name survives the conversion both ways.
    const std::string mine = *usual + "\\tamo-temp-тест";
    CreateDirectoryW(widen(mine).c_str(), nullptr);
    {
        // The block ends the guard, so TMP is restored before the folder is removed.
        const ScopedEnvironment tmp(L"TMP", widen(mine).c_str());
        EXPECT_EQ(temp_folder(), mine);
    }
    RemoveDirectoryW(widen(mine).c_str());
}

TEST(Win32Paths, LocalAppDataAndTheSystemFolder) {
    const auto local = local_app_data();
    ASSERT_TRUE(local);
    EXPECT_TRUE(is_folder(*local)) << *local;
    EXPECT_TRUE(lower(*local).ends_with("\\appdata\\local")) << *local;

    const auto system = system_folder();
    ASSERT_TRUE(system);
    EXPECT_TRUE(is_folder(*system));
    EXPECT_NE(GetFileAttributesW(widen(*system + "\\msiexec.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    // The environment does not choose which msiexec runs.
    const ScopedEnvironment root(L"SYSTEMROOT", L"C:\\elsewhere");
    EXPECT_EQ(system_folder(), system);
}

}  // namespace
}  // namespace tamo::platform::win32
