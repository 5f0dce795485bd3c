// The hand-over message between a later start and the running instance.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deeplink/handover_payload.hpp"

namespace tamo::deeplink {
namespace {

using namespace std::string_literals;

TEST(HandoverPayload, EncodesWorkingDirectoryThenArgumentsThenNul) {
    const std::vector<std::string> args{"C:\\Apps\\example.exe", "tamo://chat/abc"};
    EXPECT_EQ(encode_handover("C:\\Users\\Me", args),
              "C:\\Users\\Me|C:\\Apps\\example.exe|tamo://chat/abc\0"s);
    EXPECT_EQ(encode_handover("", std::vector<std::string>{"prog"}), "|prog\0"s);
    // Exactly one NUL, at the end: the channels send these bytes as they are.
    const std::string payload = encode_handover("C:\\w", args);
    EXPECT_EQ(payload.find('\0'), payload.size() - 1);
}

struct DecodeCase {
    std::string name;
    std::string message;  // exactly the bytes the sender stated
    Handover expected;
};

class HandoverDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HandoverDecode, ReadsWithinTheStatedLength) {
    EXPECT_EQ(decode_handover(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverDecode,
    ::testing::Values(
        DecodeCase{"plain", "/home/me|/usr/bin/tamo|tamo://chat/abc\0"s,
                   {"/home/me", {"/usr/bin/tamo", "tamo://chat/abc"}}},
        DecodeCase{"stops_at_first_nul", "cwd|prog\0|ignored\0"s, {"cwd", {"prog"}}},
        // Earlier Windows builds sent a second NUL (and counted it).
        DecodeCase{"two_nuls_from_an_older_sender", "cwd|prog|tamo://chat/abc\0\0"s,
                   {"cwd", {"prog", "tamo://chat/abc"}}},
        DecodeCase{"no_nul_taken_to_its_length", "cwd|prog|tamo://join/x"s,
                   {"cwd", {"prog", "tamo://join/x"}}},
        DecodeCase{"bar_inside_an_argument_splits_it", "cwd|prog|tamo://chat/a?x=1|2\0"s,
                   {"cwd", {"prog", "tamo://chat/a?x=1", "2"}}},
        DecodeCase{"empty_cwd_and_empty_pieces", "||\0"s, {"", {"", ""}}},
        DecodeCase{"empty_message", ""s, {"", {}}},
        DecodeCase{"only_nul", "\0"s, {"", {}}},
        DecodeCase{"invalid_utf8_replaced", "c\xFFw|p\xC3\0"s, {"c\xEF\xBF\xBDw", {"p\xEF\xBF\xBD"}}},
        DecodeCase{"utf8_kept", "/home/\xD1\x8F|prog\0"s, {"/home/\xD1\x8F", {"prog"}}}),
    [](const auto& tp) { return tp.param.name; });

TEST(HandoverPayload, RoundTrips) {
    const std::vector<std::string> args{"/opt/tamo/tamo", "tamo://stickers/Pack_1"};
    const auto decoded = decode_handover(encode_handover("/tmp/x y", args));
    EXPECT_EQ(decoded.working_directory, "/tmp/x y");
    EXPECT_EQ(decoded.args, args);
}

TEST(HandoverPayload, NeverReadsPastTheStatedLength) {
    // The sender's buffer continues after the stated length; only the view counts.
    const std::string buffer = "cwd|prog|tamo://chat/abcEXTRA\0"s;
    const std::string_view stated(buffer.data(), buffer.find("EXTRA"));
    const auto decoded = decode_handover(stated);
    ASSERT_EQ(decoded.args.size(), 2u);
    EXPECT_EQ(decoded.args[1], "tamo://chat/abc");
}

}  // namespace
}  // namespace tamo::deeplink
