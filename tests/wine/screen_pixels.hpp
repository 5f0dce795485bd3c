#pragma once
// What a window shows on the screen, as pixels to compare with what a known
// picture looks like drawn by this process.
#include <windows.h>

#include <cstdint>
#include <vector>

namespace tamo::platform::win32::testing {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // top row first, 0x00RRGGBB
    bool operator==(const Pixels&) const = default;
};

// The screen's pixels under `window`, whatever process it belongs to; empty
// when it has no area.
Pixels on_screen(HWND window);

// The system's icon `id` at its default size, drawn in the corner of a
// width x height area filled with `background`.
Pixels system_icon(const wchar_t* id, int width, int height, std::uint32_t background);

}  // namespace tamo::platform::win32::testing
