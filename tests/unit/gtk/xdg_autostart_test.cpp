// Launch at login as an XDG autostart entry in a test's own config home.
#include <glib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_xdg_autostart.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts from its own config folder.
// The members are built in declaration order and must stay in it, because both file and autostart
// take their path from config.
class XdgAutostartTest : public ::testing::Test {
protected:
    testing::TempDir config;
    std::filesystem::path file = config / "autostart/ru.tamoapp.tamo.desktop";
    XdgAutostart autostart{config.path(), "ru.tamoapp.tamo", {"Tamo", "/opt/Tamo/tamo", {}}};
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    // A missing entry is a plain false held in the result. The comparison would also fail on an
    // error, so absence must not be reported as a failure.
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    ASSERT_TRUE(autostart.enable().has_value());  // twice is fine
    EXPECT_EQ(autostart.file(), file);
    // The whole text is compared, so the order of the lines, the quotes round the path and the
    // final newline are all fixed here.
    EXPECT_EQ(testing::read_text(file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tamo\n"
              "Exec=\"/opt/Tamo/tamo\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(autostart.is_enabled(), true);

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which stat stores in the same
    // field.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // made on the user's behalf
    // Nothing but the entry: no temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(autostart.is_enabled(), false);
    // Removing an entry that is already gone is an error, unlike enabling twice. A caller that
    // just wants launch at login to be off has to expect this one.
    const auto again = autostart.disable();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "No such file or directory (os error 2)");
}

TEST_F(XdgAutostartTest, EnableRewritesASwitchedOffEntry) {
    testing::write_text(file, "[Desktop Entry]\nType=Application\nExec=/old/tamo\nHidden=true\n");
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    // Equality with a freshly made entry shows that enable replaces the file as a whole. A
    // surviving Hidden=true would keep the entry switched off.
    EXPECT_EQ(testing::read_text(file), autostart_file({"Tamo", "/opt/Tamo/tamo", {}}));
    EXPECT_EQ(autostart.is_enabled(), true);
}

// A plain file in place of the folder makes all three calls fail with ENOTDIR (20). For is_enabled
// this is the difference between "not there", which is false, and "could not look", which is an
// error.
TEST_F(XdgAutostartTest, FailuresCarryTheSystemText) {
    testing::write_text(config / "autostart", "a file where the folder should be");
    EXPECT_EQ(autostart.enable().error().message, "Not a directory (os error 20)");
    EXPECT_EQ(autostart.is_enabled().error().message, "Not a directory (os error 20)");
    EXPECT_EQ(autostart.disable().error().message, "Not a directory (os error 20)");
}

struct EnabledCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores.
    std::string name;
    std::string text;
    bool expected;
};

class AutostartEnabledTable : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(AutostartEnabledTable, Decides) {
    EXPECT_EQ(autostart_file_enabled(GetParam().text), GetParam().expected);
}

// An entry counts as on unless something switches it off: Hidden=true, or the GNOME key set to
// false or 0. Switches are looked for in the [Desktop Entry] group alone, and text without that
// group is off. The junk case passes its length of 4, since a string built from the bare literal
// would end at the leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartEnabledTable,
    ::testing::Values(
        EnabledCase{"ours", autostart_file({"Tamo", "/opt/Tamo/tamo", {}}), true},
        EnabledCase{"other_path_counts", "[Desktop Entry]\nType=Application\nExec=\"/elsewhere/tamo\"\n",
                    true},
        EnabledCase{"no_switch_at_all", "[Desktop Entry]\n", true},
        EnabledCase{"gnome_switched_off", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n",
                    false},
        EnabledCase{"gnome_switched_off_as_0", "[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", false},
        EnabledCase{"spaces_around", "[Desktop Entry]\n  X-GNOME-Autostart-enabled  =  false \n", false},
        EnabledCase{"hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", false},
        EnabledCase{"not_hidden", "[Desktop Entry]\nExec=x\nHidden=false\nX-GNOME-Autostart-enabled=true\n",
                    true},
        EnabledCase{"switch_in_another_group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n",
                    true},
        EnabledCase{"switch_is_case_sensitive", "[Desktop Entry]\nhidden=true\n", true},
        EnabledCase{"not_a_desktop_entry", "Exec=x\n", false}, EnabledCase{"empty_file", "", false},
        EnabledCase{"binary_junk", std::string("\0\x01\xff[", 4), false}),
    [](const auto& tp) { return tp.param.name; });

// GLib reads the Exec line back as the desktop does (its key-file value
// unescaping, then shell-style argument parsing): the one argument must be
// the very path we wrote, whatever characters it holds.
TEST(AutostartExec, GlibReadsBackTheExecutablePath) {
    for (const std::string path :
         {"/opt/Tamo/tamo", "/home/me/My Apps/tamo", "/quote\"d/tamo", "/dollar $HOME/tamo",
          "/back`tick`/tamo", "/back\\slash/tamo", "/new\nline/tamo", " /lead/and/trail "}) {
        const std::string text = autostart_file({"Tamo", path, {}});
        GKeyFile* keys = g_key_file_new();
        // Undoes the first layer of escaping. For the path with a backslash, four backslashes in
        // the file become two here and one after the argument parsing below.
        ASSERT_TRUE(g_key_file_load_from_data(keys, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr))
            << path;
        gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        // The string from g_key_file_get_string is a copy of its own, so the key file can go
        // first; exec is freed separately.
        g_key_file_unref(keys);
        ASSERT_NE(exec, nullptr) << path;
        gint argc = 0;
        gchar** argv = nullptr;
        // This parser splits and unquotes but expands nothing, so $HOME and the backticks must
        // come out as literal text.
        ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
        g_free(exec);
        // Without working quotes "/home/me/My Apps/tamo" would split into two arguments. The count
        // is also checked before argv[0] is read.
        ASSERT_EQ(argc, 1) << path;
        EXPECT_EQ(std::string(argv[0]), path);
        g_strfreev(argv);
    }
}

}  // namespace
}  // namespace tamo::platform::gtk
