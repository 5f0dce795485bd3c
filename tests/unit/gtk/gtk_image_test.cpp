// The framework's RGBA images as GdkPixbufs and PNG files, and the product
// icon compiled in at build time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/product_icon.hpp"
#include "platform/gtk/gtk_image.hpp"
#include "platform/gtk/gtk_tray_activation.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

// Checks that tightly packed RGBA images survive the way into a GdkPixbuf or a PNG, by decoding
// the result and comparing raw bytes. The test pixels are a running byte pattern, i * 7 + 3 cut to
// 8 bits, so swapped channels or a shifted row would show. The same helpers compare the icon
// compiled into the program with its PNG file. The last test covers the object path derived from a
// tray id.
fw::Image checker(std::uint32_t w, std::uint32_t h) {
    fw::Image image{w, h, Bytes(std::size_t{w} * h * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return image;
}

// The pixels as RGBA rows without padding.
Bytes pixels_of(GdkPixbuf* pixbuf) {
    EXPECT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* data = gdk_pixbuf_read_pixels(pixbuf);
    Bytes out;
    // A pixbuf's rowstride may be larger than width * 4, so rows are copied one by one: at width
    // 5, 20 bytes are taken from each and the padding is skipped.
    for (int y = 0; y < h; ++y) out.insert(out.end(), data + y * stride, data + y * stride + w * 4);
    return out;
}

GObjectPtr<GdkPixbuf> decode_png(const std::string& png) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    EXPECT_TRUE(gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(),
                                        nullptr));
    // Closing tells the loader that the data is complete; the image is fetched after that, so it
    // is fully decoded.
    EXPECT_TRUE(gdk_pixbuf_loader_close(loader.get(), nullptr));
    // The loader owns the pixbuf it returns, so a reference of our own is taken before the loader
    // goes away.
    return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

TEST(GtkImage, RefusesSizesAndDataThatDoNotMatch) {
    struct Case {
        const char* name;
        fw::Image image;
    };
    fw::Image short_data = checker(4, 4);
    // A 4 x 4 image needs 64 bytes, and this one has 63.
    short_data.rgba.pop_back();
    const Case cases[] = {
        {"empty", fw::Image{}},
        {"zero height", fw::Image{4, 0, {}}},
        {"too wide", fw::Image{5000, 1, Bytes(5000 * 4)}},
        {"one byte short", short_data},
        {"RGB instead of RGBA", fw::Image{2, 2, Bytes(2 * 2 * 3)}},
    };
    // The "too wide" image carries exactly the bytes its size needs, so it can be refused for its
    // width alone.
    for (const auto& c : cases) {
        EXPECT_FALSE(pixbuf_from_image(c.image)) << c.name;
        EXPECT_FALSE(encode_png(c.image)) << c.name;
    }
}

TEST(GtkImage, PngKeepsEveryPixelAndItsAlpha) {
    const auto image = checker(5, 3);  // odd width: rows are not padded in the image
    auto png = encode_png(image);
    ASSERT_TRUE(png) << png.error().message;
    auto decoded = decode_png(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(gdk_pixbuf_get_width(decoded.get()), 5);
    EXPECT_EQ(gdk_pixbuf_get_height(decoded.get()), 3);
    EXPECT_EQ(pixels_of(decoded.get()), image.rgba);
}

TEST(GtkImage, IconFileNameChangesWithThePixels) {
    testing::TempDir dir;
    auto a = write_png_file(checker(4, 4), dir / "icons", "tamo");
    auto again = write_png_file(checker(4, 4), dir / "icons", "tamo");
    auto other = checker(4, 4);
    // One flipped bit in one channel has to be enough for a new file name, while equal pixels give
    // the same name again.
    other.rgba[0] ^= 1;
    auto b = write_png_file(other, dir / "icons", "tamo");
    ASSERT_TRUE(a && again && b);
    EXPECT_EQ(*a, *again);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), dir / "icons");
    EXPECT_EQ(a->extension(), ".png");
    EXPECT_TRUE(decode_png(testing::read_text(*b)));
}

TEST(ProductIcon, EmbeddedPixelsAreThoseOfTheCommittedPng) {
    const auto& icon = assets::product_icon();
    GError* error = nullptr;
    auto file = adopt(gdk_pixbuf_new_from_file(TAMO_PRODUCT_ICON_PNG, &error));
    // Ownership is taken after the call because the call is what fills the raw pointer; on success
    // it stays null.
    GErrorPtr owned(error);
    ASSERT_TRUE(file) << (owned ? owned->message : "");
    EXPECT_EQ(icon.width, static_cast<std::uint32_t>(gdk_pixbuf_get_width(file.get())));
    EXPECT_EQ(icon.height, static_cast<std::uint32_t>(gdk_pixbuf_get_height(file.get())));
    const Bytes expected = pixels_of(file.get());
    // The sizes must agree before memcmp, which reads expected.size() bytes from both buffers.
    ASSERT_EQ(icon.rgba.size(), expected.size());
    EXPECT_TRUE(std::memcmp(icon.rgba.data(), expected.data(), expected.size()) == 0);
    const std::string png = testing::read_text(TAMO_PRODUCT_ICON_PNG);
    // The embedded PNG is compared byte for byte, so a re-encoded copy with the same pixels would
    // fail.
    EXPECT_EQ(std::string(icon.png.begin(), icon.png.end()), png);
    // Usable as the framework's image as it is.
    EXPECT_TRUE(
        pixbuf_from_image(fw::Image{icon.width, icon.height, Bytes(icon.rgba.begin(), icon.rgba.end())}));
}

TEST(TrayActivation, ObjectPathFollowsTheIndicatorsRuleForIds) {
    EXPECT_EQ(indicator_object_path("tamo"), "/org/ayatana/NotificationItem/tamo");
    // The dot, the hyphen and the space each become an underscore, while letters and digits stay.
    EXPECT_EQ(indicator_object_path("ru.tamo-app 1"), "/org/ayatana/NotificationItem/ru_tamo_app_1");
}

}  // namespace
}  // namespace tamo::platform::gtk
