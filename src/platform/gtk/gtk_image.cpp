/*
 * Checks an RGBA image, wraps its pixels in a GdkPixbuf, encodes that as PNG and writes it to
 * disk. Each function builds on the one before, so the size checks in pixbuf_from_image cover the
 * PNG paths too, and its errors are passed up as they came.
 */
#include "platform/gtk/gtk_image.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/gtk/gtk_small_files.hpp"

namespace tamo::platform::gtk {
namespace {

constexpr std::uint32_t kMaxSide = 4096;

// FNV-1a, 64 bits: only has to tell one icon from another.
std::uint64_t digest(const fw::Image& image) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ULL;
    };
    // The sides are mixed in first, so a 2x8 and a 4x4 image with the same 64 bytes give the hash
    // different input. The low byte goes first, whatever the machine's byte order.
    for (std::uint32_t v : {image.width, image.height}) {
        for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(v >> shift));
    }
    for (std::uint8_t b : image.rgba) mix(b);
    return h;
}

}  // namespace

Result<GObjectPtr<GdkPixbuf>> pixbuf_from_image(const fw::Image& image) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        return fail("image size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                    " is out of range");
    }
    // Widened before multiplying; the largest product, at 4096x4096, is 67108864. GdkPixbuf will
    // read rows of width * 4 bytes, so the data has to match.
    const std::size_t expected = std::size_t{image.width} * image.height * 4;
    if (image.rgba.size() != expected) {
        return fail("image data holds " + std::to_string(image.rgba.size()) + " bytes, expected " +
                    std::to_string(expected));
    }
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so the
    // result may outlive image.
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4));
    if (pixbuf == nullptr) return fail("cannot make an image of " + std::to_string(expected) + " bytes");
    return adopt(pixbuf);
}

Result<std::string> encode_png(const fw::Image& image) {
    auto pixbuf = pixbuf_from_image(image);
    if (!pixbuf) return std::unexpected(pixbuf.error());
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* raw_error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf->get(), &buffer, &size, "png", &raw_error, nullptr)) {
        GErrorPtr error(raw_error);
        return fail(std::string("cannot encode PNG: ") + (error ? error->message : "unknown error"));
    }
    // PNG data contains zero bytes, so the string is built from the size; GLib's buffer is freed
    // on return.
    GCharPtr owned(buffer);
    return std::string(buffer, size);
}

Result<std::filesystem::path> write_png_file(const fw::Image& image, const std::filesystem::path& dir,
                                             const std::string& stem) {
    auto png = encode_png(image);
    if (!png) return std::unexpected(png.error());
    if (auto st = make_dirs(dir); !st) return std::unexpected(st.error());
    // Sixteen hex digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest(image)));
    const auto path = dir / (stem + "-" + hex + ".png");
    if (auto st = write_file_atomically(path, *png); !st) return std::unexpected(st.error());
    return path;
}

}  // namespace tamo::platform::gtk
