#pragma once
// A window's title bar and frame follow the system's light or dark setting
// for applications. The decisions are pure; the rest reads the system and
// sets the window.
#include <windows.h>

#include <cstdint>
#include <optional>

#include "base/result.hpp"

namespace tamo::platform::win32 {

// Dark only when the user's "AppsUseLightTheme" value is 0 (or, when it
// cannot be read, when the system itself prefers dark) and high contrast is
// off: a high-contrast theme brings its own colours.
bool use_dark_theme(std::optional<std::uint32_t> apps_use_light_theme, bool system_prefers_dark,
                    bool high_contrast);

// The DWM attribute number that switches a frame to dark on this Windows
// build: 19 on builds 17763 to 18985, 20 from 18986 on; none on older builds,
// which know only the window property.
std::optional<std::uint32_t> dark_mode_attribute(std::uint32_t build);

// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
// "AppsUseLightTheme"; none when missing or not a DWORD.
std::optional<std::uint32_t> apps_use_light_theme();
// Whether the user has turned high contrast on; off when the system does not
// say.
bool high_contrast_on();
// The real build number (RtlGetVersion: GetVersionExW answers what the
// program's manifest claims to support); 0 when unknown.
std::uint32_t windows_build();

// Makes the frame of `window` dark or light the way `build` supports, and
// has the frame redrawn.
Status set_window_theme(HWND window, bool dark, std::uint32_t build);

// Decides from the system's current settings and applies the result to
// `window`. Returns whether the frame is now dark.
Result<bool> apply_window_theme(HWND window);

}  // namespace tamo::platform::win32
