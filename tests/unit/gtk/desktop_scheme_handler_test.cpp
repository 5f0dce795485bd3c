// Scheme registration as a desktop entry, in a test's own data folders.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_desktop_scheme_handler.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

// Drives DesktopSchemeHandler against temporary data folders and checks the desktop entry it
// writes and how it judges an existing one. The entry file is the shared state: register_scheme
// and unregister_scheme edit the user's copy, and is_registered reads it back, looking in the
// system folder as well. In the fixture a callback records the command lines that would refresh
// the desktop's caches, so nothing is run. The last test leaves the callback out and lets the
// handler start programs found on PATH.
constexpr const char kProgram[] = "/opt/Tamo/tamo";

class SchemeHandlerTest : public ::testing::Test {
protected:
    // Each call builds a new handler over the same two folders, so what one handler wrote is
    // visible to the next through the files alone. The callback captures the fixture, so a handler
    // must not outlive the test.
    DesktopSchemeHandler handler(std::string program = kProgram) {
        return DesktopSchemeHandler(home.path(), {system.path()}, "ru.tamoapp.tamo", "Tamo",
                                    std::move(program),
                                    [this](const std::vector<std::string>& argv) { tools.push_back(argv); });
    }
    std::filesystem::path user_file() const { return home / "applications/ru.tamoapp.tamo.desktop"; }
    std::filesystem::path system_file() const { return system / "applications/ru.tamoapp.tamo.desktop"; }

    testing::TempDir home;    // $XDG_DATA_HOME
    testing::TempDir system;  // one of $XDG_DATA_DIRS
    // The recorded command lines, one argument list per call, in the order they were requested.
    std::vector<std::vector<std::string>> tools;
};

TEST_F(SchemeHandlerTest, RegisterWritesTheHandlerEntry) {
    auto h = handler();
    // With no entry in either folder the answer is a plain false, not an error.
    EXPECT_EQ(h.is_registered("tamo"), false);
    ASSERT_TRUE(h.register_scheme("tamo").has_value());
    // The whole text is compared, so key order counts too. The %u stands outside the quotes
    // because field codes are not to be used inside a quoted argument.
    EXPECT_EQ(testing::read_text(user_file()),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tamo\n"
              "Exec=\"/opt/Tamo/tamo\" %u\n"
              "Terminal=false\n"
              "StartupNotify=true\n"
              "MimeType=x-scheme-handler/tamo;\n");
    EXPECT_EQ(h.is_registered("tamo"), true);
    EXPECT_EQ(h.is_registered("TAMO"), true);
    EXPECT_EQ(h.is_registered("other"), false);
    const auto apps = (home / "applications").string();
    // The database is refreshed before the default is set, once each for the one registration. The
    // is_registered calls in between must add no command.
    EXPECT_EQ(tools, (std::vector<std::vector<std::string>>{
                         {"update-desktop-database", apps},
                         {"xdg-mime", "default", "ru.tamoapp.tamo.desktop", "x-scheme-handler/tamo"}}));
}

TEST_F(SchemeHandlerTest, IsRegisteredWantsExactlyOurCommandAndTheScheme) {
    const std::string head = "[Desktop Entry]\nType=Application\n";
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {head + "Exec=\"/opt/Tamo/tamo\" %u\nMimeType=x-scheme-handler/tamo;\n", true},
        {head + "MimeType=text/plain;X-Scheme-Handler/TAMO\nExec=\"/opt/Tamo/tamo\" %u\n", true},
        {head + "Exec=\"/opt/Other/tamo\" %u\nMimeType=x-scheme-handler/tamo;\n", false},
        {head + "Exec=/opt/Tamo/tamo %u\nMimeType=x-scheme-handler/tamo;\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\" %U\nMimeType=x-scheme-handler/tamo;\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\" %u --extra\nMimeType=x-scheme-handler/tamo;\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\"\nMimeType=x-scheme-handler/tamo;\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\" %u\nMimeType=x-scheme-handler/tamox;\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\" %u\n", false},
        {head + "Exec=\"/opt/Tamo/tamo\" %u\nMimeType=x-scheme-handler/tamo;\nHidden=true\n", false},
        {"Exec=\"/opt/Tamo/tamo\" %u\nMimeType=x-scheme-handler/tamo;\n", false},
    };
    // Each text replaces the user's file and a fresh handler judges it. Exec has to match as a
    // whole: an unquoted path, %U, an extra argument or a missing %u makes it a different command.
    // Key order, the letter case of the MIME type and a missing final semicolon make no
    // difference. Hidden=true or a missing group header means not registered.
    for (const auto& c : cases) {
        testing::write_text(user_file(), c.text);
        EXPECT_EQ(handler().is_registered("tamo"), c.expected) << c.text;
    }
}

TEST_F(SchemeHandlerTest, TheUserEntryShadowsTheSystemOne) {
    testing::write_text(system_file(), handler_file("Tamo", kProgram, {"x-scheme-handler/tamo"}));
    EXPECT_EQ(handler().is_registered("tamo"), true);
    testing::write_text(user_file(), handler_file("Tamo", "/home/me/old/tamo", {"x-scheme-handler/tamo"}));
    // The user's file decides alone: it names another program, and the search does not go on to
    // the matching system entry.
    EXPECT_EQ(handler().is_registered("tamo"), false);
    EXPECT_EQ(handler("/home/me/old/tamo").is_registered("tamo"), true);
}

TEST_F(SchemeHandlerTest, ProgramPathsAreQuotedForTheExecLine) {
    const std::string program = R"(/home/me/My "Apps"/$x/100%/tamo)";
    auto h = handler(program);
    ASSERT_TRUE(h.register_scheme("tamo").has_value());
    // Each special character passes through two layers: the quote becomes \" by Exec quoting and
    // \\" by value escaping, and $ becomes \\$ the same way. The percent sign is only doubled, so
    // that it is not read as a field code.
    EXPECT_NE(testing::read_text(user_file()).find(R"(Exec="/home/me/My \\"Apps\\"/\\$x/100%%/tamo" %u)"),
              std::string::npos);
    EXPECT_EQ(h.is_registered("tamo"), true);
    EXPECT_EQ(handler().is_registered("tamo"), false);
}

TEST_F(SchemeHandlerTest, SchemesComeAndGoOneByOne) {
    // Starts from an entry with a foreign MIME type and an outdated command. Registering has to
    // keep the type and replace the command, or the is_registered checks below would fail.
    testing::write_text(user_file(), "[Desktop Entry]\nExec=old\nMimeType=text/x-tamo;\n");
    auto h = handler();
    ASSERT_TRUE(h.register_scheme("tamo").has_value());
    ASSERT_TRUE(h.register_scheme("Tamo-Beta").has_value());
    ASSERT_TRUE(h.register_scheme("tamo").has_value());  // no duplicate
    // New types go after the existing ones, the scheme is stored in lower case, and registering
    // "tamo" twice leaves a single item.
    EXPECT_NE(testing::read_text(user_file())
                  .find("MimeType=text/x-tamo;x-scheme-handler/tamo;x-scheme-handler/tamo-beta;\n"),
              std::string::npos);
    EXPECT_EQ(h.is_registered("tamo-beta"), true);

    ASSERT_TRUE(h.unregister_scheme("tamo").has_value());
    EXPECT_EQ(h.is_registered("tamo"), false);
    EXPECT_EQ(h.is_registered("tamo-beta"), true);
    ASSERT_TRUE(h.unregister_scheme("other").has_value());  // not there: nothing to do
    ASSERT_TRUE(h.unregister_scheme("tamo-beta").has_value());
    ASSERT_TRUE(std::filesystem::exists(user_file()));  // text/x-tamo is still handled
    ASSERT_TRUE(h.unregister_scheme("tamo-beta").has_value());

    testing::write_text(user_file(), handler_file("Tamo", kProgram, {"x-scheme-handler/tamo"}));
    ASSERT_TRUE(h.unregister_scheme("tamo").has_value());
    // Here the scheme was the sole MIME type, so removing it deletes the file; above, text/x-tamo
    // kept it alive.
    EXPECT_FALSE(std::filesystem::exists(user_file()));    // nothing left to handle
    ASSERT_TRUE(h.unregister_scheme("tamo").has_value());  // no entry: nothing to do
}

TEST_F(SchemeHandlerTest, UnregisterLeavesTheSystemEntryToThePackageManager) {
    testing::write_text(system_file(), handler_file("Tamo", kProgram, {"x-scheme-handler/tamo"}));
    ASSERT_TRUE(handler().unregister_scheme("tamo").has_value());
    EXPECT_TRUE(std::filesystem::exists(system_file()));
}

TEST_F(SchemeHandlerTest, InvalidSchemesAndUnreadableFolders) {
    EXPECT_FALSE(handler().register_scheme("").has_value());
    EXPECT_FALSE(handler().register_scheme("ta mo").has_value());
    EXPECT_FALSE(handler().register_scheme("1tamo").has_value());
    // The scheme is checked before anything is written, so a refused name leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(user_file()));
    testing::write_text(home / "applications", "a file where the folder should be");
    // A path that cannot be searched is reported as an error, unlike a missing entry, which counts
    // as not registered.
    EXPECT_EQ(handler().is_registered("tamo").error().message, "Not a directory (os error 20)");
    EXPECT_EQ(handler().register_scheme("tamo").error().message, "Not a directory (os error 20)");
}

// The real tool runner, with stand-in tools on PATH; missing tools change
// nothing.
TEST(DesktopTools, RunsTheToolsFromPathAndSurvivesTheirAbsence) {
    testing::TempDir bin;
    testing::TempDir data;
    const auto log = bin / "log";
    for (const std::string tool : {"xdg-mime", "update-desktop-database"}) {
        testing::write_text(bin / tool, "#!/bin/sh\necho \"" + tool + " $*\" >> '" + log.string() + "'\n");
        std::filesystem::permissions(bin / tool, std::filesystem::perms::owner_all);
    }
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    const std::string saved = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.path().c_str(), 1);
    DesktopSchemeHandler h(data.path(), {}, "ru.tamoapp.tamo", "Tamo", kProgram);
    EXPECT_TRUE(h.register_scheme("tamo").has_value());
    ::setenv("PATH", (data.path() / "empty").c_str(), 1);
    // PATH now names a folder that does not exist, so neither tool can be found, yet registration
    // still succeeds because the entry itself was written.
    EXPECT_TRUE(h.register_scheme("tamo").has_value());
    ::setenv("PATH", saved.c_str(), 1);

    const auto apps = (data / "applications").string();
    // One line per tool: the second registration found no tools and added nothing. The log is read
    // without waiting, so the tools must have finished by the time register_scheme returns.
    EXPECT_EQ(testing::read_text(log),
              "update-desktop-database " + apps +
                  "\n"
                  "xdg-mime default ru.tamoapp.tamo.desktop x-scheme-handler/tamo\n");
    EXPECT_EQ(h.is_registered("tamo"), true);
}

}  // namespace
}  // namespace tamo::platform::gtk
