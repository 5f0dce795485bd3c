#pragma once
// Icons made from the framework's RGBA images.
#include <windows.h>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "platform/win32/win32_handles.hpp"

namespace tamo::platform::win32 {

inline void destroy_icon(HICON icon) noexcept {
    DestroyIcon(icon);
}
using IconHandle = UniqueHandle<HICON, destroy_icon>;

// A 32-bit icon with the image's alpha; `size` scales it (0: as it is).
Result<IconHandle> icon_from_image(const fw::Image& image, int size = 0);

}  // namespace tamo::platform::win32
