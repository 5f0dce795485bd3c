// The installer hand-off: package kinds, parameters and both quotings, zip
// packages, and what is left behind on failure.
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/fs_temp_files.hpp"
#include "update/install.hpp"
#include "update/installer_command.hpp"
#include "update/package_kind.hpp"
#include "update/zip_extract.hpp"
#include "update_fakes.hpp"
#include "update_tools.hpp"
#include "update_zip.hpp"

namespace tamo::update {
namespace {

using namespace testing;

// Goes by the view's length, so NUL bytes inside a package are kept.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The lengths are given because the first literal holds a NUL, at which a plain construction would
// stop after three bytes.
const std::string kExe = std::string("MZ\x90\x00\x03", 5) + "installer body";
const std::string kMsi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "msi body";

// A kind needs its complete signature: "MZ" alone is enough for Nsis, but seven of the eight
// leading bytes of kMsi are Unknown. A zip may start with any of three PK signatures, or with PK00
// before the 03 04 one; PK00 before 05 06 does not count.
TEST(PackageKind, ByFirstBytes) {
    const std::pair<std::string, PackageKind> cases[] = {
        {std::string("PK\x03\x04rest", 6), PackageKind::Zip},
        {std::string("PK\x05\x06", 4), PackageKind::Zip},
        {std::string("PK\x07\x08", 4), PackageKind::Zip},
        {std::string("PK00PK\x03\x04", 8), PackageKind::Zip},
        {kExe, PackageKind::Nsis},
        {"MZ", PackageKind::Nsis},
        {kMsi, PackageKind::Msi},
        {"", PackageKind::Unknown},
        {"M", PackageKind::Unknown},
        {"PK", PackageKind::Unknown},
        {std::string("PK\x01\x02", 4), PackageKind::Unknown},
        {std::string("PK00PK\x05\x06", 8), PackageKind::Unknown},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), PackageKind::Unknown},
        {"#!/bin/sh", PackageKind::Unknown},
    };
    for (const auto& [package, kind] : cases) EXPECT_EQ(detect_package_kind(bytes(package)), kind) << package;
}

TEST(InstallerQuoting, NsisStyle) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain", "plain"},
        {"tamo://chat/abc", R"("tamo://chat/abc")"},
        {R"(C:\My Files\)", R"("C:\My Files\\")"},
        {R"(C:\dir\)", R"(C:\dir\)"},
        {"a b", R"("a b")"},
        {"a\tb", "\"a\tb\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\"b)", R"(a\\\"b)"},
        {R"(a\\b)", R"(a\\b)"},
        {R"(/x\\)", R"("/x\\\\")"},
    };
    for (const auto& [arg, escaped] : cases) EXPECT_EQ(escape_nsis_arg(arg), escaped) << arg;
}

// These arguments end up inside LAUNCHAPPARGS="...", where a doubled quote stands for one quote.
// An enclosing quote is therefore written twice, and a literal one four times. Empty text, a space
// or a quote calls for quoting; a slash does not. For an argument that starts with a dash and has
// an equals sign, only the part after the first equals sign is enclosed: -a=b=c d becomes -a=""b=c
// d"".
TEST(InstallerQuoting, WindowsInstaller) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("""")"},
        {"plain", "plain"},
        {"tamo://chat/abc", "tamo://chat/abc"},
        {R"(C:\x)", R"(C:\x)"},
        {"a b", R"(""a b"")"},
        {"-x=a b", R"(-x=""a b"")"},
        {"-a=b=c d", R"(-a=""b=c d"")"},
        {"x=a b", R"(""x=a b"")"},
        {"-flag b", R"(""-flag b"")"},
        {R"(a"b)", R"(""a""""b"")"},
        {R"(-x=a"b)", R"(-x=""a""""b"")"},
    };
    for (const auto& [arg, escaped] : cases) EXPECT_EQ(escape_msi_arg(arg), escaped) << arg;
}

// The order is fixed: the mode's switch, /UPDATE, the relaunch part, then the installer's own
// arguments. Those last ones are added as given, while the process arguments are escaped one by
// one.
TEST(InstallerCommand, NsisParameters) {
    const std::string exe = R"(C:\Temp\Tamo-1.8.0-updater-x\Tamo-1.8.0-installer.exe)";
    struct Case {
        InstallMode mode;
        bool relaunch;
        std::vector<std::string> process_args;
        std::vector<std::string> installer_args;
        const char* parameters;
    };
    // Quiet gives /S and Passive /P, each with /R when a relaunch is wanted. BasicUi has no switch
    // and no /R, but still passes /ARGS. Without a relaunch, the process arguments are dropped
    // along with /ARGS, as nothing would receive them.
    const Case cases[] = {
        {InstallMode::Quiet, true, {}, {}, "/S /UPDATE /R /ARGS"},
        {InstallMode::Quiet, true, {"tamo://chat/abc"}, {}, R"(/S /UPDATE /R /ARGS "tamo://chat/abc")"},
        {InstallMode::Passive,
         true,
         {"--x", R"(C:\My Files\)"},
         {},
         R"(/P /UPDATE /R /ARGS --x "C:\My Files\\")"},
        {InstallMode::BasicUi, true, {"a"}, {}, "/UPDATE /ARGS a"},
        {InstallMode::Quiet, false, {"a"}, {}, "/S /UPDATE"},
        {InstallMode::Quiet,
         true,
         {"a"},
         {"/D=C:\\Tamo", "/NCRC"},
         R"(/S /UPDATE /R /ARGS a /D=C:\Tamo /NCRC)"},
        {InstallMode::BasicUi, false, {}, {"/NCRC"}, "/UPDATE /NCRC"},
    };
    for (const auto& c : cases) {
        const auto command =
            nsis_command(exe, InstallerOptions{c.mode, c.installer_args, c.relaunch, c.process_args});
        EXPECT_EQ(command.program, exe);
        EXPECT_EQ(command.parameters, c.parameters);
    }
}

TEST(InstallerCommand, WindowsInstallerParameters) {
    // The user's temporary folder, with a space in the user name: the path
    // is one argument only inside quotes.
    const std::string msi = R"(C:\Users\Jane Doe\AppData\Local\Temp\u\Tamo-1.8.0-installer.msi)";
    struct Case {
        InstallMode mode;
        bool relaunch;
        std::vector<std::string> process_args;
        std::vector<std::string> installer_args;
        std::string parameters;
    };
    // Installer arguments come before the relaunch properties. With a relaunch and no process
    // arguments, LAUNCHAPPARGS is still written, as an empty value; without a relaunch, both
    // properties are absent. The empty second argument of the BasicUi case appears as four quotes,
    // and the fifth one closes the property.
    const Case cases[] = {
        {InstallMode::Quiet,
         true,
         {"-x=a b"},
         {},
         R"(/i ")" + msi + R"(" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="-x=""a b""")"},
        {InstallMode::Passive,
         true,
         {},
         {},
         R"(/i ")" + msi + R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallMode::BasicUi,
         true,
         {"tamo://chat/abc", ""},
         {"TARGETDIR=C:\\T"},
         R"(/i ")" + msi +
             R"(" /qb+ /promptrestart TARGETDIR=C:\T AUTOLAUNCHAPP=True LAUNCHAPPARGS="tamo://chat/abc """"")"},
        {InstallMode::Quiet,
         false,
         {"a"},
         {"/norestart"},
         R"(/i ")" + msi + R"(" /quiet /promptrestart /norestart)"},
    };
    for (const auto& c : cases) {
        const auto command =
            msi_command("C:\\Windows\\System32", msi,
                        InstallerOptions{c.mode, c.installer_args, c.relaunch, c.process_args});
        // The program is a full path built from the folder passed in, so it does not depend on a
        // search path.
        EXPECT_EQ(command.program, "C:\\Windows\\System32\\msiexec.exe");
        EXPECT_EQ(command.parameters, c.parameters);
    }
    // A system folder that already ends in a backslash does not get a second one.
    EXPECT_EQ(msi_command("D:\\Win\\System32\\", msi, {}).program, "D:\\Win\\System32\\msiexec.exe");
}

// A kept name is rebuilt from its parts: backslashes count as separators, and empty parts and
// single dots drop out, so ./a//b becomes a/b. A name with no parts left is a success without a
// path, meaning there is nothing to write. Two dots matter only as a whole part, so a..b is an
// ordinary name.
TEST(ZipEntries, ContainedPaths) {
    const std::pair<const char*, std::optional<std::string>> kept[] = {
        {"setup.exe", "setup.exe"},
        {"a/b/c.txt", "a/b/c.txt"},
        {"./a//b", "a/b"},
        {"a\\b.exe", "a/b.exe"},
        {"dir/", "dir"},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"a..b", "a..b"},
    };
    for (const auto& [name, path] : kept) {
        auto result = contained_entry_path(name);
        ASSERT_TRUE(result) << name << ": " << result.error().message;
        EXPECT_EQ(*result, path) << name;
    }
    // The rule is stricter than an escape test. a/.. would stay inside the folder and is refused
    // all the same, and a colon is refused anywhere in the name, which covers drive letters as
    // well as NTFS streams such as setup.exe:stream.
    for (const char* name : {"../evil.exe", "a/../../evil.exe", "a/..", "..\\evil.exe", "/etc/passwd",
                             "\\evil.exe", "\\\\server\\share\\x.exe", "C:evil.exe", "C:/Windows/evil.exe",
                             "c:\\evil.exe", "setup.exe:stream"}) {
        auto result = contained_entry_path(name);
        ASSERT_FALSE(result) << name;
        // The message repeats the name as it stands in the archive, with its backslashes, not in
        // the rebuilt form.
        EXPECT_EQ(result.error().message, "the archive entry `" + std::string(name) +
                                              "` would be written outside the extraction folder");
    }
}

// The first match in list order wins, whichever of the two extensions it has. The extension is
// compared case by case, so SETUP.EXE and x.Msi do not count, and a name that is only an extension
// is no installer.
TEST(ZipEntries, InstallerChoice) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(pick_installer(Names{"README", "b.msi", "a.exe"}), "b.msi");
    EXPECT_EQ(pick_installer(Names{"setup.tar.exe"}), "setup.tar.exe");
    EXPECT_EQ(pick_installer(Names{".exe", "SETUP.EXE", "x.Msi", "y.exe.txt", "exe"}), std::nullopt);
}

// An update as the install step receives it.
AvailableUpdate update(InstallMode mode = InstallMode::Quiet, std::vector<std::string> args = {}) {
    // The product name and version matter beyond display: the expected folder and file names, such
    // as Tamo-1.8.0-installer.exe, are built from them.
    AvailableUpdate u;
    u.version = "1.8.0";
    u.current_version = "1.7.11";
    u.product_name = "Tamo";
    u.windows.install_mode = mode;
    u.process_args = std::move(args);
    return u;
}

class Install : public ::testing::Test {
protected:
    Status install(const Bytes& package, const AvailableUpdate& u = update()) {
        // Built from the fake at each call, so whatever a test has set on it beforehand takes
        // effect.
        auto env = fake.env();
        return install_update(u, package, env);
    }
    // Ends in 0 because it is the first folder made by its MemoryTempFiles. It therefore fits only
    // the first install on a fresh fake.
    std::string folder() const { return R"(C:\Temp\Tamo-1.8.0-updater-r4nd0m0)"; }

    FakeInstallEnv fake;
};

// Follows the whole order of a successful hand-off: write the file, run the pre-exit hook, start
// the installer, end the process. The recorded exit returns, unlike a real one, so install_update
// goes on to return its success.
TEST_F(Install, ExecutableIsWrittenStartedAndTheProcessEnds) {
    ASSERT_TRUE(install(bytes(kExe), update(InstallMode::Quiet, {"tamo://chat/abc"})));
    ASSERT_EQ(fake.temp.files.size(), 1u);
    EXPECT_EQ(fake.temp.files[0].first, folder() + R"(\Tamo-1.8.0-installer.exe)");
    EXPECT_EQ(fake.temp.files[0].second, bytes(kExe));
    ASSERT_EQ(fake.launcher.calls.size(), 1u);
    EXPECT_EQ(fake.launcher.calls[0].first, folder() + R"(\Tamo-1.8.0-installer.exe)");
    EXPECT_EQ(fake.launcher.calls[0].second, R"(/S /UPDATE /R /ARGS "tamo://chat/abc")");
    EXPECT_EQ(fake.pre_exit_calls, 1);
    // The hook noted how many programs had been started when it ran. 0 shows that it came before
    // the launch, which the final call count could not tell.
    EXPECT_EQ(fake.launches_before_pre_exit, 0u);
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
    EXPECT_TRUE(fake.temp.removed.empty());  // the installer runs from there
}

TEST_F(Install, WindowsInstallerPackageGoesThroughMsiexecOfTheSystemFolder) {
    // Differs from the fake's usual folder, so a path fixed to C:\Windows\System32 would fail
    // here.
    fake.system.folder = R"(D:\Windows\System32)";
    ASSERT_TRUE(install(bytes(kMsi), update(InstallMode::Passive, {"-x=a b"})));
    ASSERT_EQ(fake.temp.files.size(), 1u);
    const std::string msi = folder() + R"(\Tamo-1.8.0-installer.msi)";
    EXPECT_EQ(fake.temp.files[0].first, msi);
    ASSERT_EQ(fake.launcher.calls.size(), 1u);
    EXPECT_EQ(fake.launcher.calls[0].first, R"(D:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(fake.launcher.calls[0].second,
              R"(/i ")" + msi + R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="-x=""a b""")");
    EXPECT_EQ(fake.exit.statuses, std::vector<int>{0});
}

TEST_F(Install, ASystemWithoutWindowsInstallersRefusesEveryPackage) {
    for (const auto& package : {kExe, kMsi}) {
        auto env = fake.env();
        // Only the flag is turned off and no starter is set, so neither way of starting a package
        // is open.
        env.windows_installers = false;
        auto done = install_update(update(), bytes(package), env);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().message, "invalid updater binary format");
    }
    EXPECT_TRUE(fake.temp.files.empty());
    // The refusal comes before any folder is made, so there is nothing to clean up.
    EXPECT_TRUE(fake.temp.created.empty());
    EXPECT_TRUE(fake.launcher.calls.empty());
}

// Before the clean-up before exit, a failure is answered and the shell goes
// on. After it the window and the tray are gone, so a failed start of the
// installer ends the process with its own status instead of answering.
TEST_F(Install, Failures) {
    // folder_made tells whether the temporary folder existed at the failure and so has to be
    // removed. pre_exit_ran tells whether the hook had run, and with it whether an exit status is
    // expected.
    struct Case {
        const char* name;
        std::function<void(FakeInstallEnv&)> arrange;
        std::string package;
        std::string error;
        bool folder_made;
        bool pre_exit_ran;
    };
    // The cases follow the order of the steps, each failing one step later or in another way. The
    // system folder case needs the msi package, whose program is looked up in that folder; its
    // failure also falls after the hook. What a launcher throws becomes an error with a prefix,
    // while an error it returns keeps its own text.
    const Case cases[] = {
        {"one byte", [](auto&) {}, "M", "invalid updater binary format", false, false},
        {"PK and something else", [](auto&) {}, std::string("PK\x01\x02zz", 6),
         "invalid updater binary format", false, false},
        {"temporary folder", [](auto& f) { f.temp.create_error = "Access is denied. (os error 5)"; }, kExe,
         "Access is denied. (os error 5)", false, false},
        {"installer file",
         [](auto& f) { f.temp.write_error = "There is not enough space on the disk. (os error 112)"; }, kExe,
         "There is not enough space on the disk. (os error 112)", true, false},
        {"launcher",
         [](auto& f) { f.launcher.error = "The operation was canceled by the user. (os error 1223)"; }, kExe,
         "The operation was canceled by the user. (os error 1223)", true, true},
        {"launcher throws", [](auto& f) { f.launcher.throws = "no shell"; }, kExe,
         "the installer could not be started: no shell", true, true},
        {"system folder", [](auto& f) { f.system.error = "The parameter is incorrect. (os error 87)"; }, kMsi,
         "The parameter is incorrect. (os error 87)", true, true},
    };
    for (const auto& c : cases) {
        // The reset comes before arrange, so that no error from the last case remains and the
        // folder number starts at 0 again, as folder() expects.
        fake = FakeInstallEnv();
        c.arrange(fake);
        auto result = install(bytes(c.package));
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.error) << c.name;
        // Because the recorded exit returns, both the status and the returned error can be checked
        // for one failure.
        EXPECT_EQ(fake.exit.statuses,
                  c.pre_exit_ran ? std::vector<int>{kInstallerNotStartedStatus} : std::vector<int>{})
            << c.name;
        EXPECT_EQ(fake.pre_exit_calls, c.pre_exit_ran ? 1 : 0) << c.name;
        EXPECT_EQ(fake.temp.removed,
                  c.folder_made ? std::vector<std::string>{folder()} : std::vector<std::string>{})
            << c.name;
        // In the launcher and system folder cases, the installer had already been written, so an
        // empty list shows that it went with its folder.
        EXPECT_TRUE(fake.temp.files.empty()) << c.name;
    }
}

// An exception on the way (out of memory while writing) leaves no
// half-written folder behind; the task above answers the page.
TEST_F(Install, AnExceptionRemovesTheFolder) {
    fake.temp.throw_on_write = true;
    EXPECT_THROW((void)install(bytes(kExe)), std::bad_alloc);
    EXPECT_EQ(fake.temp.created.size(), 1u);
    // The exception reaches the caller, and still the folder is gone, so the clean-up has to hold
    // on unwinding and not just on returned errors.
    EXPECT_EQ(fake.temp.removed, std::vector<std::string>{folder()});
    EXPECT_EQ(fake.pre_exit_calls, 0);
    EXPECT_TRUE(fake.launcher.calls.empty());
}

TEST_F(Install, ZipPackages) {
    const std::string not_found = "binary for the current target not found in the archive";
    Bytes damaged = make_zip({{"setup.exe", kExe}});
    // A zip file is found through the record at its very end, which takes 22 bytes without a
    // comment, so cutting 30 removes it. The first bytes stay intact: the package is still
    // recognised as a zip and fails only when it is opened.
    damaged.resize(damaged.size() - 30);
    struct Case {
        const char* name;
        Bytes package;
        std::string program;  // or the error
        bool ok;
    };
    // The choice follows archive order: b.msi wins over a.exe because it was stored first. Only
    // top-level names are offered, so bin/setup.exe is seen as bin and no installer is found. One
    // bad entry refuses the whole archive, even with a usable setup.exe in front of it. The third
    // field of the link case marks the entry as a link, whose content is its target.
    const Case cases[] = {
        {"exe beside a readme", make_zip({{"README.txt", "read me"}, {"Tamo-setup.exe", kExe}}),
         folder() + R"(\Tamo-setup.exe)", true},
        {"msi", make_zip({{"Tamo.msi", kMsi}}), R"(C:\Windows\System32\msiexec.exe)", true},
        {"first of the listing", make_zip({{"b.msi", kMsi}, {"a.exe", kExe}}),
         R"(C:\Windows\System32\msiexec.exe)", true},
        {"folders inside", make_zip({{"docs/", ""}, {"docs/a.txt", "a"}, {"setup.exe", kExe}}),
         folder() + R"(\setup.exe)", true},
        {"no installer", make_zip({{"README", "read me"}}), not_found, false},
        {"upper-case extension", make_zip({{"SETUP.EXE", kExe}}), not_found, false},
        {"installer only in a folder", make_zip({{"bin/setup.exe", kExe}}), not_found, false},
        {"damaged", damaged, "Not a zip archive", false},
        {"parent folder", make_zip({{"setup.exe", kExe}, {"../evil.exe", kExe}}),
         "the archive entry `../evil.exe` would be written outside the extraction folder", false},
        {"absolute path", make_zip({{"/tmp/evil.exe", kExe}}),
         "the archive entry `/tmp/evil.exe` would be written outside the extraction folder", false},
        {"drive letter", make_zip({{"C:\\Windows\\evil.exe", kExe}}),
         "the archive entry `C:\\Windows\\evil.exe` would be written outside the extraction folder", false},
        {"link", make_zip({{"setup.exe", "/usr/bin/evil", true}}),
         "the archive entry `setup.exe` is a link; update archives must not hold links", false},
    };
    for (const auto& c : cases) {
        fake = FakeInstallEnv();
        auto result = install(c.package);
        if (c.ok) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            ASSERT_EQ(fake.launcher.calls.size(), 1u) << c.name;
            EXPECT_EQ(fake.launcher.calls[0].first, c.program) << c.name;
            // The folder has to stay after a success, since the started installer lies in it.
            EXPECT_TRUE(fake.temp.removed.empty()) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, c.program) << c.name;
            EXPECT_TRUE(fake.launcher.calls.empty()) << c.name;
            // This holds for the damaged archive too, so the folder is made before the archive is
            // opened, and each failure after that must remove it.
            EXPECT_EQ(fake.temp.removed, std::vector<std::string>{folder()}) << c.name;
            EXPECT_TRUE(fake.temp.files.empty()) << c.name;
        }
    }
}

// An entry goes to its file through the writer's buffer, a piece at a time:
// extraction never holds a whole entry beside the archive.
TEST(ZipEntries, AreWrittenPieceByPiece) {
    std::string big(std::size_t{1} << 20, '\0');
    // The bytes vary along the entry, so pieces written twice, left out or swapped would not
    // compare equal. The four bytes of "tail" keep the size from being a multiple of the piece
    // size and force a short last read.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
    big += "tail";
    MemoryTempFiles temp;
    // Set explicitly, though it equals the default, so that the count below does not shift with
    // the fake.
    temp.piece_size = 64 * 1024;
    ASSERT_TRUE(extract_zip(make_zip({{"setup.exe", big}}), temp, R"(C:\Temp\x)"));
    ASSERT_EQ(temp.files.size(), 1u);
    EXPECT_EQ(temp.files[0].second, bytes(big));
    // 1048580 / 65536 is 16, plus one for the remaining 4 bytes: at least 17 reads. More are
    // allowed, because a read may fill less than the buffer.
    EXPECT_GE(temp.reads, big.size() / temp.piece_size + 1);
}

// The real temporary files: extraction stays inside the folder, and a refused
// archive leaves nothing anywhere.
TEST(ZipOnDisk, ExtractsInsideAndRefusesEscapes) {
    const auto tmp = work_folder("zip-on-disk");
    // Set before the FsTempFiles object is made, so that its folders land in this test's own work
    // folder and the checks for escaped files know where to look.
    ASSERT_EQ(::setenv("TMPDIR", tmp.c_str(), 1), 0);
    FsTempFiles temp;

    auto folder = temp.create_folder("Tamo-1.8.0-updater-");
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_TRUE(std::filesystem::path(*folder).filename().string().starts_with("Tamo-1.8.0-updater-"));
    ASSERT_TRUE(extract_zip(make_zip({{"docs/a.txt", "a"}, {"setup.exe", kExe}}), temp, *folder));
    auto names = temp.list(*folder);
    ASSERT_TRUE(names);
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"docs", "setup.exe"}));
    EXPECT_EQ(read_bytes(temp.path_of(*folder, "setup.exe")), bytes(kExe));

    auto refused_folder = temp.create_folder("Tamo-1.8.0-updater-");
    ASSERT_TRUE(refused_folder);
    // The harmless entry comes first on purpose: it must not be left behind when the second one is
    // refused.
    auto refused =
        extract_zip(make_zip({{"fine.txt", "x"}, {"../../escaped.exe", kExe}}), temp, *refused_folder);
    EXPECT_FALSE(refused);
    // extract_zip leaves the folder itself in place but empty; removing it is up to the caller.
    EXPECT_TRUE(std::filesystem::is_empty(*refused_folder));
    // From a folder directly below tmp, ../../ leads to the parent of tmp. Both levels are
    // checked, so an escape by a single step would be noticed as well.
    EXPECT_FALSE(std::filesystem::exists(tmp / "escaped.exe"));
    EXPECT_FALSE(std::filesystem::exists(tmp.parent_path() / "escaped.exe"));

    // The folder still holds docs and setup.exe, so the removal has to be recursive.
    temp.remove_folder(*folder);
    EXPECT_FALSE(std::filesystem::exists(*folder));
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tamo::update
