/*
 * Copies pixels out of GDI into plain arrays, either from the screen where a window lies or from a
 * system icon drawn off screen. Both paths end in one helper that blits into a 32-bit bitmap, so
 * their results share row order and pixel format and can be compared with ==. An empty area gives
 * an empty result.
 */
#include "screen_pixels.hpp"

namespace tamo::platform::win32::testing {
namespace {

Pixels capture(HDC source, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC memory = CreateCompatibleDC(source);
    const HBITMAP bitmap = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        DeleteDC(memory);
        return {};
    }
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch the blit; without the flush, reading the bitmap's memory directly could see
    // pixels not yet drawn.
    GdiFlush();
    Pixels pixels{width, height, {}};
    const auto* first = static_cast<const std::uint32_t*>(bits);
    pixels.rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The top byte is unused in a 32-bit BI_RGB bitmap; masking it, 0xFF112233 to 0x112233, keeps
    // it out of comparisons.
    for (int i = 0; i < width * height; ++i) pixels.rgb.push_back(first[i] & 0xFFFFFFu);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

}  // namespace

Pixels on_screen(HWND window) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return {};
    const HDC screen = GetDC(nullptr);
    Pixels pixels = capture(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ReleaseDC(nullptr, screen);
    return pixels;
}

Pixels system_icon(const wchar_t* id, int width, int height, std::uint32_t background) {
    if (width <= 0 || height <= 0) return {};
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would be monochrome too.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    // COLORREF is 0x00BBGGRR.
    const COLORREF colour =
        ((background & 0xFFu) << 16) | (background & 0xFF00u) | ((background >> 16) & 0xFFu);
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // A shared icon belongs to the system, so it is not destroyed here.
    const auto icon =
        static_cast<HICON>(LoadImageW(nullptr, id, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    DrawIconEx(memory, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
    Pixels pixels = capture(memory, 0, 0, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace tamo::platform::win32::testing
