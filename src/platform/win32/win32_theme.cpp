/*
 * Works out whether a window's frame should be dark and sets it by whichever mechanism the Windows
 * build understands. apply_window_theme ties the steps together: it reads the registry value, the
 * high-contrast state and the build number, feeds the first two to use_dark_theme and passes the
 * answer to set_window_theme. Nothing is cached, so a changed setting reaches a window only when
 * the function is called for it again.
 */
#include "platform/win32/win32_theme.hpp"

#include <dwmapi.h>

#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {
namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kDarkColoursProperty[] = L"UseImmersiveDarkModeColors";

constexpr std::uint32_t kLastBuildWithoutAttribute = 17762;
constexpr std::uint32_t kFirstBuildWithAttribute20 = 18986;

// ntdll's RtlGetVersion; its NTSTATUS is a LONG.
using RtlGetVersionFunction = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);

}  // namespace

bool use_dark_theme(std::optional<std::uint32_t> apps_use_light_theme, bool system_prefers_dark,
                    bool high_contrast) {
    if (high_contrast) return false;
    // A stored value outranks the system preference, and anything other than 0 counts as light.
    // With 0 stored and high contrast on, the line above has already answered light.
    if (apps_use_light_theme) return *apps_use_light_theme == 0;
    return system_prefers_dark;
}

std::optional<std::uint32_t> dark_mode_attribute(std::uint32_t build) {
    // An unknown build, reported as 0, ends here too and so takes the window-property route in
    // set_window_theme.
    if (build <= kLastBuildWithoutAttribute) return std::nullopt;
    return build < kFirstBuildWithAttribute20 ? 19u : 20u;
}

std::optional<std::uint32_t> apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

bool high_contrast_on() {
    HIGHCONTRASTW state{};
    // SystemParametersInfoW expects the size in the structure as well as in its argument.
    state.cbSize = sizeof(state);
    if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(state), &state, 0)) return false;
    return (state.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

std::uint32_t windows_build() {
    // ntdll is mapped into every Windows process, and GetModuleHandleW adds no reference, so there
    // is nothing to release.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return 0;
    const FARPROC entry = GetProcAddress(ntdll, "RtlGetVersion");
    if (entry == nullptr) return 0;
    // Through void(*)(): the one function pointer type GCC lets any other be
    // cast from without a warning.
    const auto get_version = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(entry));
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (get_version(&version) != 0) return 0;
    return version.dwBuildNumber;
}

Status set_window_theme(HWND window, bool dark, std::uint32_t build) {
    const BOOL value = dark ? TRUE : FALSE;
    if (const auto attribute = dark_mode_attribute(build)) {
        const HRESULT set = DwmSetWindowAttribute(window, *attribute, &value, sizeof(value));
        if (FAILED(set)) return std::unexpected(os_error(static_cast<std::uint32_t>(set)));
        // The frame keeps its old colours until the non-client area is redrawn.
        if (!SetWindowPos(window, nullptr, 0, 0, 0, 0,
                          SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            // The attribute is already set at this point: an error here means the frame may still
            // show its old colours, not that the change was undone.
            return std::unexpected(last_os_error());
        }
        return {};
    }
    // The flag itself is stored as the property's handle value, 1 for dark and 0 for light, so no
    // memory hangs on it that would need freeing.
    if (!SetPropW(window, kDarkColoursProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(value)))) {
        return std::unexpected(last_os_error());
    }
    return {};
}

Result<bool> apply_window_theme(HWND window) {
    // The system's own preference, asked when the user's value cannot be
    // read, has no documented Win32 query; light is the system's default
    // for applications.
    constexpr bool kSystemPrefersDark = false;
    const bool dark = use_dark_theme(apps_use_light_theme(), kSystemPrefersDark, high_contrast_on());
    if (auto applied = set_window_theme(window, dark, windows_build()); !applied) {
        return std::unexpected(applied.error());
    }
    return dark;
}

}  // namespace tamo::platform::win32
