#pragma once
// The product icon, compiled in from assets/tamo.png: the PNG file as it is
// and its pixels (RGBA, 8 bits a channel, rows top to bottom), which is the
// form the framework's tray and window icons take.
#include <cstdint>
#include <span>

namespace tamo::assets {

struct EmbeddedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;
    std::span<const std::uint8_t> png;
};

const EmbeddedImage& product_icon();

}  // namespace tamo::assets
