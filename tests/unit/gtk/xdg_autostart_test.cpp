// Launch at login as an XDG autostart entry in a test's own config home.
#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/xdg_autostart.hpp"
#include "temp_dir.hpp"

namespace tamo::platform {
namespace {

class XdgAutostartTest : public ::testing::Test {
protected:
    testing::TempDir config;
    std::filesystem::path file = config / "autostart/ru.tamoapp.tamo.desktop";
    XdgAutostart autostart{config.path(), "ru.tamoapp.tamo", {"Tamo", "/opt/Tamo/tamo", {}}};
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    ASSERT_TRUE(autostart.enable().has_value());  // twice is fine
    EXPECT_EQ(autostart.file(), file);
    EXPECT_EQ(testing::read_text(file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Tamo\n"
              "Exec=\"/opt/Tamo/tamo\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(autostart.is_enabled(), true);

    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // made on the user's behalf
    // Nothing but the entry: no temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(autostart.is_enabled(), false);
    const auto again = autostart.disable();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "No such file or directory (os error 2)");
}

TEST_F(XdgAutostartTest, EnableRewritesASwitchedOffEntry) {
    testing::write_text(file, "[Desktop Entry]\nType=Application\nExec=/old/tamo\nHidden=true\n");
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(testing::read_text(file), autostart_file({"Tamo", "/opt/Tamo/tamo", {}}));
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(XdgAutostartTest, FailuresCarryTheSystemText) {
    testing::write_text(config / "autostart", "a file where the folder should be");
    EXPECT_EQ(autostart.enable().error().message, "Not a directory (os error 20)");
    EXPECT_EQ(autostart.is_enabled().error().message, "Not a directory (os error 20)");
    EXPECT_EQ(autostart.disable().error().message, "Not a directory (os error 20)");
}

struct EnabledCase {
    std::string name;
    std::string text;
    bool expected;
};

class AutostartEnabledTable : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(AutostartEnabledTable, Decides) {
    EXPECT_EQ(autostart_file_enabled(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartEnabledTable,
    ::testing::Values(
        EnabledCase{"ours", autostart_file({"Tamo", "/opt/Tamo/tamo", {}}), true},
        EnabledCase{"other_path_counts", "[Desktop Entry]\nType=Application\nExec=\"/elsewhere/tamo\"\n", true},
        EnabledCase{"no_switch_at_all", "[Desktop Entry]\n", true},
        EnabledCase{"gnome_switched_off", "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        EnabledCase{"gnome_switched_off_as_0", "[Desktop Entry]\nX-GNOME-Autostart-enabled=0\n", false},
        EnabledCase{"spaces_around", "[Desktop Entry]\n  X-GNOME-Autostart-enabled  =  false \n", false},
        EnabledCase{"hidden", "[Desktop Entry]\nExec=x\nHidden=true\n", false},
        EnabledCase{"not_hidden", "[Desktop Entry]\nExec=x\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        EnabledCase{"switch_in_another_group", "[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
        EnabledCase{"switch_is_case_sensitive", "[Desktop Entry]\nhidden=true\n", true},
        EnabledCase{"not_a_desktop_entry", "Exec=x\n", false},
        EnabledCase{"empty_file", "", false},
        EnabledCase{"binary_junk", std::string("\0\x01\xff[", 4), false}),
    [](const auto& tp) { return tp.param.name; });

// GLib's own desktop-entry reader must find the very executable we named,
// whatever characters its path holds.
TEST(AutostartExec, GlibReadsBackTheExecutable) {
    testing::TempDir root;
    for (const std::string folder : {"plain", "My Apps", "quote\"d", "dollar $HOME", "back`tick`", "back\\slash"}) {
        const auto exe = root / folder / "tamo";
        testing::write_text(exe, "#!/bin/sh\n");
        std::filesystem::permissions(exe, std::filesystem::perms::owner_all);

        const std::string text = autostart_file({"Tamo", exe.string(), {}});
        GKeyFile* keys = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_data(keys, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr)) << folder;
        GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(keys);
        g_key_file_unref(keys);
        ASSERT_NE(info, nullptr) << folder;
        // GDesktopAppInfo implements GAppInfo: the instance pointer is the interface's.
        EXPECT_EQ(std::string(g_app_info_get_executable(reinterpret_cast<GAppInfo*>(info))), exe.string()) << folder;
        g_object_unref(info);
    }
}

}  // namespace
}  // namespace tamo::platform
