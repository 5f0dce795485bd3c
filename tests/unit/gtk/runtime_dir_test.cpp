// Where the instance socket goes: the runtime folder when it is usable, else
// a private folder under the temporary root that must really be ours.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_instance_frame.hpp"
#include "platform/gtk/gtk_runtime_dir.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

using namespace std::string_literals;

// Used for both names: the socket is this plus ".sock", and the fallback folder is this plus "-"
// and the user id.
constexpr const char kId[] = "ru.tamoapp.tamo";

// User id and temporary root are passed in, so the tests never touch the real /tmp and can pretend
// to be another user.
class RuntimeDirTest : public ::testing::Test {
protected:
    std::filesystem::path fallback() const { return tmp / (std::string(kId) + "-" + std::to_string(uid)); }
    // `value` plays the runtime folder setting; nullptr means it is unset.
    Result<std::filesystem::path> resolve(const char* value) const {
        return instance_socket_path(kId, value, uid, tmp.path());
    }

    testing::TempDir runtime;  // 0700, ours: a usable runtime folder
    testing::TempDir tmp;      // stands in for /tmp
    // Not const on purpose: fallback() and resolve() both read it when called, so changing it
    // moves the expected folder name and the expected owner together.
    uid_t uid = ::getuid();
};

TEST_F(RuntimeDirTest, TheRuntimeFolderWhenItIsUsable) {
    EXPECT_EQ(resolve(runtime.path().c_str()), runtime / "ru.tamoapp.tamo.sock");
    EXPECT_FALSE(std::filesystem::exists(fallback()));
}

TEST_F(RuntimeDirTest, OtherwiseAPrivateFolderMadeForUs) {
    const auto open_dir = runtime / "open";
    // The mode is set by a separate chmod because the mode a new folder gets depends on the umask,
    // while chmod's does not.
    std::filesystem::create_directory(open_dir);
    ::chmod(open_dir.c_str(), 0755);
    const auto file = runtime / "file";
    testing::write_text(file, "");

    // The fallback folder is made in the first round and stays, so the later rounds also check
    // that an existing private folder is accepted again.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir", "/nonexistent/run/user",
                              open_dir.c_str(), file.c_str()}) {
        const std::string shown = value != nullptr ? value : "(unset)";
        EXPECT_EQ(resolve(value), fallback() / "ru.tamoapp.tamo.sock") << shown;
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
        struct stat st {};
        ASSERT_EQ(::lstat(fallback().c_str(), &st), 0) << shown;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the setuid, setgid and sticky bits too, so 01700 would not pass as 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << shown;
    }
}

TEST_F(RuntimeDirTest, AFallbackFolderThatIsNotOursIsRefused) {
    const auto real = runtime / "real";
    std::filesystem::create_directory(real);
    ::chmod(real.c_str(), 0700);

    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> prepare;
        std::string error;
    } cases[] = {
        {"open to others",
         [](const auto& p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 0755);
         },
         "must have mode 0700"},
        {"sticky",
         [](const auto& p) {
             std::filesystem::create_directory(p);
             ::chmod(p.c_str(), 01700);
         },
         "must have mode 0700"},
        {"a link to a private folder",
         [&](const auto& p) { std::filesystem::create_directory_symlink(real, p); }, "is not a folder"},
        {"a file", [](const auto& p) { testing::write_text(p, "x"); }, "is not a folder"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case put there. For the link case this removes the link itself
        // and leaves `real` in place.
        std::filesystem::remove_all(fallback());
        c.prepare(fallback());
        const auto got = resolve(nullptr);
        ASSERT_FALSE(got.has_value()) << c.name;
        EXPECT_NE(got.error().message.find(c.error), std::string::npos)
            << c.name << ": " << got.error().message;
    }
    // Left as found: never repaired or removed.
    EXPECT_EQ(testing::read_text(fallback()), "x");
}

TEST_F(RuntimeDirTest, AFolderOfAnotherUserIsRefused) {
    uid = ::getuid() + 1;  // our folders now belong to "someone else"
    // Taken after uid changed, so this is the name for the pretended user, while the folder on
    // disk still belongs to the real one.
    const auto other = fallback();
    std::filesystem::create_directory(other);
    ::chmod(other.c_str(), 0700);
    auto got = resolve(runtime.path().c_str());  // the runtime folder is not that user's either
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().message.find("belongs to another user"), std::string::npos) << got.error().message;
}

TEST_F(RuntimeDirTest, UnusableNamesAreErrors) {
    for (const char* id : {"", ".", "..", "a/b"}) {
        EXPECT_FALSE(instance_socket_path(id, runtime.path().c_str(), uid, tmp.path()).has_value()) << id;
    }
    // 120 characters exceed the 108 bytes a Linux socket address has for its whole path, even
    // before the folder is added.
    const std::string long_id(120, 'x');
    EXPECT_FALSE(instance_socket_path(long_id, runtime.path().c_str(), uid, tmp.path()).has_value());
}

TEST(InstanceFrame, HeaderIsTagThenLengthLittleEndian) {
    const auto frame = encode_frame(1542, "ab\0"s);
    ASSERT_TRUE(frame.has_value());
    // 1542 is 0x0606, hence 06 06 00 00, then the length 3 as 03 00 00 00. The length 11 (8 header
    // bytes and 3 of payload) is given because the text holds NULs. The literal is split since
    // "\x00ab" would be read as one long hex escape.
    EXPECT_EQ(*frame, std::string("\x06\x06\x00\x00\x03\x00\x00\x00"
                                  "ab\0",
                                  11));
    EXPECT_EQ(decode_frame_header(*frame), (FrameHeader{1542, 3}));
    // Read from the lowest byte up, 00 00 10 00 is 0x00100000, which is 1 << 20.
    EXPECT_EQ(decode_frame_header(std::string_view("\xff\xff\xff\xff\x00\x00\x10\x00", 8)),
              (FrameHeader{0xffffffffu, 1u << 20}));

    // Both limits are inclusive: the largest 32-bit tag and a payload of exactly kMaxMessageSize
    // still fit, and one more of either is refused.
    EXPECT_TRUE(encode_frame(0xffffffffUL, std::string(kMaxMessageSize, 'x')).has_value());
    EXPECT_FALSE(encode_frame(0x100000000UL, "").has_value());
    EXPECT_FALSE(encode_frame(1542, std::string(kMaxMessageSize + 1, 'x')).has_value());
}

}  // namespace
}  // namespace tamo::platform::gtk
