// Linux updates: which packages are .run archives, the installer's argument
// vector, the refusal of a package-manager installation, and the hand-off
// through a program starter with what it leaves behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/install.hpp"
#include "update/shell_archive.hpp"
#include "update_fakes.hpp"

namespace tamo::update {
namespace {

using namespace testing;
using Argv = std::vector<std::string>;

// Two script lines without a payload are enough, since the tests classify and store the package
// and then hand its path to a fake starter.
const std::string kRun = "#!/bin/sh\n# This script was generated using Makeself\n";
// The explicit length keeps the NUL byte. Built from the literal alone, the string would end
// before it and hold three bytes instead of four.
const std::string kExe = std::string("MZ\x90\x00", 4) + "installer";

// Goes by the length of the view, so embedded NUL bytes are copied too.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The defaults describe an update that is accepted on Linux; a test changes just the part it is
// about.
AvailableUpdate linux_update(std::string key = "linux-x86_64", Argv args = {},
                             InstallMode mode = InstallMode::Quiet) {
    AvailableUpdate u;
    u.version = "1.8.0";
    u.current_version = "1.7.11";
    u.product_name = "Tamo";
    u.package_key = std::move(key);
    u.target_os = "linux";
    u.windows.install_mode = mode;
    u.process_args = std::move(args);
    return u;
}

TEST(ShellArchive, PackageKindFromTheReleaseKeyAndTheFirstBytes) {
    struct Case {
        std::string key;
        std::string target_os;
        std::string package;
        bool archive;
    };
    // The key decides first: a windows key is refused on a linux target even with an archive in
    // it, and a suffix such as -deb does no harm. With an empty key the target system decides. The
    // contents must fit as well, so "#" and an empty package are refused. The ELF literal is split
    // because E is a hex digit and would be read as part of the \x7f escape.
    const Case cases[] = {
        {"linux-x86_64", "linux", kRun, true},
        {"linux-x86_64-deb", "linux", kRun, true},
        {"linux-x86_64", "linux", kExe, false},  // the right key, a Windows installer in it
        {"windows-x86_64", "linux", kRun, false},
        {"windows-x86_64-nsis", "windows", kRun, false},
        {"", "linux", kRun, true},  // one package for every system, on the Linux build
        {"", "windows", kRun, false},
        {"linux-x86_64", "linux", "#", false},
        {"linux-x86_64", "linux", "", false},
        {"linux-x86_64", "linux",
         "\x7f"
         "ELF",
         false},
    };
    for (const auto& c : cases) {
        auto u = linux_update(c.key);
        // Overrides the "linux" that linux_update fills in, which the windows rows need.
        u.target_os = c.target_os;
        EXPECT_EQ(is_shell_archive(u, bytes(c.package)), c.archive) << c.key << " " << c.package;
    }
}

TEST(ShellArchive, ArgumentVector) {
    const std::string run = "/tmp/Tamo-1.8.0-updater-abc/Tamo-1.8.0-installer.run";
    const std::string unpack = "/tmp/Tamo-1.8.0-updater-abc/setup";
    struct Case {
        InstallMode mode;
        bool relaunch;
        Argv args;
        Argv tail;  // after path --quiet --nox11 --target unpack --
    };
    // The mode and the relaunch flag shape the tail. Quiet adds --quiet, Passive does not. BasicUi
    // leaves out --relaunch even when a relaunch is asked for, but still passes the arguments.
    // Without a relaunch --args goes too, and "a" is dropped.
    const Case cases[] = {
        {InstallMode::Quiet, true, {}, {"--quiet", "--update", "--relaunch", "--args"}},
        {InstallMode::Passive,
         true,
         {"tamo://chat/abc"},
         {"--update", "--relaunch", "--args", "tamo://chat/abc"}},
        // Arguments that look like switches or shell code stay single,
        // untouched entries after --args.
        {InstallMode::Quiet,
         true,
         {"--prefix=/tmp/evil", "x; rm -rf ~", "--update", "", "a b"},
         {"--quiet", "--update", "--relaunch", "--args", "--prefix=/tmp/evil", "x; rm -rf ~", "--update", "",
          "a b"}},
        {InstallMode::BasicUi, true, {"a"}, {"--update", "--args", "a"}},
        {InstallMode::Quiet, false, {"a"}, {"--quiet", "--update"}},
    };
    for (const auto& c : cases) {
        // The first --quiet belongs to the archive and is there in every mode. What follows the
        // bare -- is for the installer inside, so a second --quiet can appear there.
        Argv expected{run, "--quiet", "--nox11", "--target", unpack, "--"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(shell_archive_argv(run, unpack, c.mode, c.relaunch, c.args), expected);
    }
}

TEST(ShellArchive, InstalledByThePackageManagerIsDecidedByTheRealPath) {
    // The match is on /usr/ at the very start, slash included: "/usrlocal" merely shares the
    // letters, "/home/u/usr" has the folder further in, and "usr/bin" is relative.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/tamo", true},
        {"/usr/lib/tamo/tamo", true},
        {"/home/u/.local/share/tamo/bin/tamo", false},
        {"/opt/tamo/bin/tamo", false},
        {"/usrlocal/bin/tamo", false},
        {"/home/u/usr/bin/tamo", false},
        {"usr/bin/tamo", false},
    };
    for (const auto& [path, managed] : cases) EXPECT_EQ(installed_by_package_manager(path), managed) << path;
}

class ShellArchiveInstall : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for every test, so the recorded calls start empty and an
    // error set in one test does not reach the next.
    ShellArchiveInstall() { fake.shell_archives = true; }
    Status install(const std::string& package, const AvailableUpdate& u) {
        // The environment is a local handed to install_update; what happened is read afterwards
        // from `fake`.
        auto env = fake.env();
        return install_update(u, bytes(package), env);
    }
    // Made of the product name and version from linux_update plus the fake's fixed suffix, so a
    // change to either value there must be repeated here. The fake uses Windows-style paths, even
    // for a Linux update.
    const std::string folder = R"(C:\Temp\Tamo-1.8.0-updater-r4nd0m0)";
    FakeInstallEnv fake;
};

TEST_F(ShellArchiveInstall, WrittenStartedByItsArgumentVectorAndTheProcessEnds) {
    ASSERT_TRUE(install(kRun, linux_update("linux-x86_64", {"tamo://chat/abc"})));
    const std::string run = folder + R"(\Tamo-1.8.0-installer.run)";
    ASSERT_EQ(fake.temp.files.size(), 1u);
    EXPECT_EQ(fake.temp.files[0].first, run);
    EXPECT_EQ(fake.temp.files[0].second, bytes(kRun));
    ASSERT_EQ(fake.starter.calls.size(), 1u);
    // Unpacked inside the update's own folder, never in a shared one.
    EXPECT_EQ(fake.starter.calls[0],
              (Argv{run, "--quiet", "--nox11", "--target", folder + R"(\setup)", "--", "--quiet", "--update",
                    "--relaunch", "--args", "tamo://chat/abc"}));
    // A .run archive goes through the starter with an argument vector; the launcher must stay
    // untouched.
    EXPECT_TRUE(fake.launcher.calls.empty());
    EXPECT_EQ(fake.pre_exit_calls, 1);
    // Pins the order: the clean-up before exit has run before anything is started.
    EXPECT_EQ(fake.launches_before_pre_exit, 0u);
    // The exit is a fake that records the status, which is why the test goes on after it.
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
    EXPECT_TRUE(fake.temp.removed.empty());  // the installer runs from there
}

TEST_F(ShellArchiveInstall, AnythingButAnArchiveForLinuxIsRefusedBeforeAnythingIsWritten) {
    // A Windows program, a zip header, and a proper archive under a Windows key: the first two
    // fail on their contents, the last on its key.
    const std::pair<std::string, AvailableUpdate> cases[] = {
        {kExe, linux_update()},
        {std::string("PK\x03\x04", 4), linux_update()},
        {kRun, linux_update("windows-x86_64")},
    };
    for (const auto& [package, u] : cases) {
        auto done = install(package, u);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().message, "invalid updater binary format");
    }
    // The three attempts share one fake, so these checks after the loop cover them together.
    EXPECT_TRUE(fake.temp.created.empty());
    EXPECT_TRUE(fake.starter.calls.empty());
    EXPECT_EQ(fake.pre_exit_calls, 0);
    EXPECT_TRUE(fake.exit.statuses.empty());
}

// As on Windows: after the clean-up before exit nobody is left to answer, so
// a start that fails removes the folder and ends the process with its own
// status.
TEST_F(ShellArchiveInstall, AStartThatFailsRemovesTheFolderAndEndsTheProcess) {
    fake.starter.error = "Permission denied (os error 13)";
    auto done = install(kRun, linux_update());
    // The error still comes back because the fake exit returns; in a real run the process would
    // end here.
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "Permission denied (os error 13)");
    EXPECT_EQ(fake.temp.removed, std::vector<std::string>{folder});
    EXPECT_EQ(fake.pre_exit_calls, 1);
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{kInstallerNotStartedStatus});
}

TEST_F(ShellArchiveInstall, AWriteThatFailsRemovesTheFolderAndTheShellGoesOn) {
    // Writing comes before the clean-up before exit. A failure at this point can still be reported
    // to the caller, so no clean-up runs and no exit status is recorded, unlike a failed start.
    fake.temp.write_error = "No space left on device (os error 28)";
    auto done = install(kRun, linux_update());
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().message, "No space left on device (os error 28)");
    EXPECT_EQ(fake.temp.removed, std::vector<std::string>{folder});
    EXPECT_EQ(fake.pre_exit_calls, 0);
    EXPECT_TRUE(fake.exit.statuses.empty());
}

}  // namespace
}  // namespace tamo::update
