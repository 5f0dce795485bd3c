// The helper program carries the shell's resources (tamo_win32_resources):
// the application manifest as written, and the product icon whose one image
// is assets/tamo.png itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

// The resource compiler's icon group: a header, then one entry per image
// with the id of its RT_ICON resource.
#pragma pack(push, 2)
struct IconGroupHeader {
    std::uint16_t reserved;
    std::uint16_t type;
    std::uint16_t count;
};
// Packed to 2 bytes this is 14 bytes long, as stored; with default alignment the 4-byte field
// would pad it to 16 and the size check and memcpy below would be off. With the 6-byte header a
// group of one image is 20 bytes.
struct IconGroupEntry {
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t colours;
    std::uint8_t reserved;
    std::uint16_t planes;
    std::uint16_t bits_per_pixel;
    std::uint32_t bytes;
    std::uint16_t id;
};
#pragma pack(pop)

class HelperResources : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring helper = test_folder() + L"\\tamo_runtime_dialog_helper.exe";
        // Mapped as data, so no code of the helper runs and only its resources are reachable. A
        // failed assertion here keeps the test body from running with no module.
        module_.reset(LoadLibraryExW(helper.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_TRUE(module_) << "cannot open " << narrow(helper);
    }

    // Returns a view into the mapped module, valid only while module_ holds it; nothing is copied
    // or has to be freed. A missing resource gives an empty view.
    std::string_view resource(const wchar_t* type, const wchar_t* name) const {
        const HRSRC found = FindResourceW(module_.get(), name, type);
        if (found == nullptr) return {};
        const HGLOBAL loaded = LoadResource(module_.get(), found);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) return {};
        return {static_cast<const char*>(data), SizeofResource(module_.get(), found)};
    }

    LoadedModule module_;
};

TEST_F(HelperResources, CarryTheManifestAsWritten) {
    const std::string_view manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    EXPECT_EQ(manifest, read_file(widen(TAMO_MANIFEST_SOURCE)));
    // The comparison above would pass for whatever the source file says, so these parts pin what
    // it must contain.
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "PerMonitorV2, PerMonitor",
          "true/pm", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "level=\"asInvoker\"", "name=\"Tamo\""}) {
        EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
    }
}

TEST_F(HelperResources, CarryTheProductIconAsOnePngImage) {
    const std::string_view group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
    IconGroupHeader header{};
    IconGroupEntry entry{};
    // Copied out rather than cast, so the reads do not depend on how the resource data is aligned.
    std::memcpy(&header, group.data(), sizeof(header));
    std::memcpy(&entry, group.data() + sizeof(header), sizeof(entry));
    EXPECT_EQ(header.type, 1);
    EXPECT_EQ(header.count, 1);
    // 0 stands for 256 pixels.
    EXPECT_EQ(entry.width, 0);
    EXPECT_EQ(entry.height, 0);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bits_per_pixel, 32);

    const std::string png = read_file(widen(TAMO_ICON_SOURCE));
    EXPECT_EQ(entry.bytes, png.size());
    // The entry's id leads to the image, which must be the PNG file byte for byte, not a converted
    // bitmap.
    EXPECT_EQ(resource(RT_ICON, MAKEINTRESOURCEW(entry.id)), png);

    // And the system can draw it at the size a title bar asks for.
    const HANDLE icon = LoadImageW(module_.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0);
    EXPECT_NE(icon, nullptr);
    // Loaded without LR_SHARED, so the icon is the caller's to destroy.
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
}

}  // namespace
}  // namespace tamo::platform::win32::testing
