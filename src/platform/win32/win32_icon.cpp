/*
 * Turns an RGBA image into a Windows icon: the pixels are checked, scaled to a square if a size is
 * given, and copied in BGRA order into a 32-bit bitmap, which is joined with a blank mask. Both
 * bitmaps have owners that free them on every path, and failed system calls come back as the OS
 * error.
 */
#include "platform/win32/win32_icon.hpp"

#include <cstring>
#include <vector>

#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {
namespace {

inline void delete_bitmap(HBITMAP bitmap) noexcept {
    DeleteObject(bitmap);
}
using BitmapHandle = UniqueHandle<HBITMAP, delete_bitmap>;

// Nearest-neighbour is enough for the few sizes the shell asks for; the
// system scales a large icon down itself where it draws one.
Bytes scaled(const fw::Image& image, int size) {
    // The result is a square, so an image that is not square is stretched. Going from 64 to 16
    // pixels, column 5 reads source column 5 * 64 / 16 = 20.
    const auto side = static_cast<std::uint32_t>(size);
    Bytes out(std::size_t{side} * side * 4);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::uint32_t sx = x * image.width / side;
            const std::uint32_t sy = y * image.height / side;
            std::memcpy(&out[(std::size_t{y} * side + x) * 4],
                        &image.rgba[(std::size_t{sy} * image.width + sx) * 4], 4);
        }
    }
    return out;
}

}  // namespace

Result<IconHandle> icon_from_image(const fw::Image& image, int size) {
    // The loops below index the pixels unchecked and rely on this: a 2 by 2 image must hold
    // exactly 16 bytes.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return fail("the icon image is empty or its size does not match its pixels");
    }
    const Bytes pixels = size > 0 ? scaled(image, size) : image.rgba;
    const auto width = size > 0 ? size : static_cast<int>(image.width);
    const auto height = size > 0 ? size : static_cast<int>(image.height);

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = -height;  // top-down rows, as the image holds them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    BitmapHandle colour(
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!colour || bits == nullptr) return std::unexpected(last_os_error());
    auto* out = static_cast<std::uint8_t*>(bits);
    // Rows of 32-bit pixels have no padding, so one flat loop covers the whole bitmap.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        out[i + 0] = pixels[i + 2];  // BGRA in memory
        out[i + 1] = pixels[i + 1];
        out[i + 2] = pixels[i + 0];
        out[i + 3] = pixels[i + 3];
    }
    // All zero: the alpha channel decides what shows.
    const std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((width + 15) / 16 * 2 * height), 0);
    // CreateBitmap expects rows padded to 16 bits: a width of 20 takes (20 + 15) / 16 = 2 words,
    // or 4 bytes a row.
    BitmapHandle mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
    if (!mask) return std::unexpected(last_os_error());

    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    // The system copies both bitmaps into the icon, so ours may be freed on return.
    IconHandle icon(CreateIconIndirect(&info));
    if (!icon) return std::unexpected(last_os_error());
    return icon;
}

}  // namespace tamo::platform::win32
