// The window frame's theme: the decision as a table, then on a real window
// with the user's app setting changed for the length of a test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_theme.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

// Each row hands plain values to use_dark_theme, so the test itself reads no registry value and
// needs no window.
TEST(ThemeChoice, FollowsTheAppSettingThenTheSystemAndNeverDarkUnderHighContrast) {
    struct Case {
        std::optional<std::uint32_t> apps_use_light_theme;
        bool system_prefers_dark;
        bool high_contrast;
        bool dark;
    };
    const Case cases[] = {
        // Any value but 0 is light.
        {1, false, false, false},
        {2, false, false, false},
        // The user's value wins over the system's own preference either way.
        {0, false, false, true},
        {1, true, false, false},
        // Unreadable: the system decides.
        {std::nullopt, true, false, true},
        {std::nullopt, false, false, false},
        // High contrast keeps the frame light whatever else says dark.
        {0, true, true, false},
        {std::nullopt, true, true, false},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the remaining rows run after a mismatch, so the message has to carry the
        // row's inputs.
        EXPECT_EQ(use_dark_theme(c.apps_use_light_theme, c.system_prefers_dark, c.high_contrast), c.dark)
            << "value " << (c.apps_use_light_theme ? std::to_string(*c.apps_use_light_theme) : "unreadable")
            << ", system dark " << c.system_prefers_dark << ", high contrast " << c.high_contrast;
    }
}

// The builds sit on both sides of each change: 17762 has no attribute and 17763 has 19, then 18985
// still has 19 and 18986 has 20. Moving either boundary by one build fails a row.
TEST(ThemeChoice, DarkModeAttributeByWindowsBuild) {
    const std::pair<std::uint32_t, std::optional<std::uint32_t>> cases[] = {
        {0, std::nullopt}, {7601, std::nullopt}, {17134, std::nullopt}, {17762, std::nullopt},
        {17763, 19u},      {18985, 19u},         {18986, 20u},          {22631, 20u},
    };
    for (const auto& [build, attribute] : cases) EXPECT_EQ(dark_mode_attribute(build), attribute) << build;
}

TEST(ThemeSystem, ReadsTheRealWindowsBuild) {
    wchar_t text[32] = {};
    // The size is in bytes, not characters, and RegGetValueW overwrites it with the length it
    // stored.
    DWORD size = sizeof(text);
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion",
                           L"CurrentBuildNumber", RRF_RT_REG_SZ, nullptr, text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(windows_build(), std::stoul(text));
}

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kDarkColours[] = L"UseImmersiveDarkModeColors";

// A real top-level window, and the user's "AppsUseLightTheme" value put
// back as it was afterwards.
class WindowTheme : public ::testing::Test {
protected:
    // The account check comes before the first registry write. A failed ASSERT here skips the test
    // body, but TearDown still runs, so it must cope with a fixture that is only half set up.
    void SetUp() override {
        require_throwaway_account();
        HKEY raw = nullptr;
        DWORD created = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &raw, &created),
                  ERROR_SUCCESS);
        key_.reset(raw);
        // Remembered so that TearDown deletes the key only if this call made it, not one the user
        // already had.
        key_created_ = created == REG_CREATED_NEW_KEY;
        DWORD value = 0;
        DWORD size = sizeof(value);
        // With no value to read, old_value_ stays empty, which tells TearDown to delete the value
        // rather than write one back.
        if (RegGetValueW(key_.get(), nullptr, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                         &size) == ERROR_SUCCESS) {
            old_value_ = value;
        }

        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"TamoThemeTestWindow";
        // The class stays registered after its window is destroyed. When several of these tests
        // share a process, later calls fail because the name is taken, and CreateWindowExW uses
        // the class from the first.
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, window_class.lpszClassName, L"Theme", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  0, 0, 320, 240, nullptr, nullptr, window_class.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (!key_) return;
        if (old_value_) {
            set_apps_use_light_theme(*old_value_);
        } else {
            RegDeleteValueW(key_.get(), L"AppsUseLightTheme");
        }
        // The handle is closed before the key is deleted, because Windows keeps a deleted key
        // until its last handle closes.
        key_.reset();
        if (key_created_) RegDeleteKeyW(HKEY_CURRENT_USER, kPersonalize);
    }

    // An empty value deletes the entry; the result is ignored because the entry may already be
    // absent. ASSERT_EQ leaves only this helper, not the calling test.
    void set_apps_use_light_theme(std::optional<DWORD> value) {
        if (!value) {
            RegDeleteValueW(key_.get(), L"AppsUseLightTheme");
            return;
        }
        ASSERT_EQ(RegSetValueExW(key_.get(), L"AppsUseLightTheme", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD)),
                  ERROR_SUCCESS);
    }

    RegistryKey key_;
    bool key_created_ = false;
    std::optional<DWORD> old_value_;
    // Null means there is no window for TearDown to destroy.
    HWND window_ = nullptr;
};

TEST_F(WindowTheme, FollowsTheUsersAppSetting) {
    // High contrast forces a light frame, so the rows expecting dark could not pass with it on.
    ASSERT_FALSE(high_contrast_on()) << "this account has high contrast on";
    const struct {
        std::optional<DWORD> value;
        // The row without a value expects light, so it relies on the system's own preference not
        // being dark. The closing 0 checks that the frame turns dark again after being light.
        bool dark;
    } cases[] = {{0, true}, {1, false}, {std::nullopt, false}, {0, true}};
    // True when the running build has no DWM attribute, which means a build below 17763.
    const bool property_path = !dark_mode_attribute(windows_build());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "no value");
        set_apps_use_light_theme(c.value);
        EXPECT_EQ(apps_use_light_theme(), c.value);
        const auto applied = apply_window_theme(window_);
        ASSERT_TRUE(applied) << applied.error().message;
        EXPECT_EQ(*applied, c.dark);
        // Builds that know the DWM attribute are not asked here: Wine's DWM
        // takes the attribute without keeping it.
        if (property_path) {
            // A light row compares with a null handle, which GetPropW also returns for a missing
            // property, so a stored 0 and no property both pass.
            EXPECT_EQ(GetPropW(window_, kDarkColours), reinterpret_cast<HANDLE>(c.dark ? 1 : 0));
        }
    }
}

// The build is passed in, so both ways of setting the theme run whatever Windows the test is on.
TEST_F(WindowTheme, OlderBuildsGetTheWindowPropertyNewerOnesTheAttribute) {
    ASSERT_TRUE(set_window_theme(window_, true, 17134));
    EXPECT_EQ(GetPropW(window_, kDarkColours), reinterpret_cast<HANDLE>(1));
    ASSERT_TRUE(set_window_theme(window_, false, 17134));
    EXPECT_EQ(GetPropW(window_, kDarkColours), nullptr);

    RemovePropW(window_, kDarkColours);
    // By the table above, 17763 takes attribute 19 and 19045 takes 20. Both calls ask for dark, so
    // a property written by mistake would hold 1 and fail the null check after the loop.
    for (const std::uint32_t build : {17763u, 19045u}) {
        const auto set = set_window_theme(window_, true, build);
        ASSERT_TRUE(set) << set.error().message;
    }
    EXPECT_EQ(GetPropW(window_, kDarkColours), nullptr);
}

TEST_F(WindowTheme, AGoneWindowIsAnErrorWithTheSystemsText) {
    DestroyWindow(window_);
    const HWND gone = window_;
    // Cleared so that TearDown does not destroy the same handle a second time.
    window_ = nullptr;
    // One build for the property and one for the attribute, so both ways must report the failure.
    for (const std::uint32_t build : {17134u, 19045u}) {
        const auto set = set_window_theme(gone, true, build);
        ASSERT_FALSE(set) << build;
        EXPECT_NE(set.error().message.find("os error"), std::string::npos) << set.error().message;
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
