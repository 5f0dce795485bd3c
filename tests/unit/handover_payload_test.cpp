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
    // The s suffix matters: it makes a std::string from the literal's full length, so the written
    // \0 is part of the expected bytes. A plain literal would be cut there.
    EXPECT_EQ(encode_handover("C:\\Users\\Me", args),
              "C:\\Users\\Me|C:\\Apps\\example.exe|tamo://chat/abc\0"s);
    // An empty working directory still leaves its bar, so the first piece is the directory in
    // every message and "prog" can't be mistaken for it.
    EXPECT_EQ(encode_handover("", std::vector<std::string>{"prog"}), "|prog\0"s);
    // Exactly one NUL, at the end: the channels send these bytes as they are.
    const std::string payload = encode_handover("C:\\w", args);
    // find returns the first NUL; if that is also the last byte, there is no other.
    EXPECT_EQ(payload.find('\0'), payload.size() - 1);
}

// The token is a named field of its own after the first NUL, closed by a second one. A reader that
// stops at the first NUL sees the same command line with or without it.
TEST(HandoverPayload, TokenFollowsTheNulWhereOlderReadersStop) {
    const std::vector<std::string> args{"/usr/bin/tamo", "tamo://chat/abc"};
    const std::string payload = encode_handover("/home/me", args, "sway-1234_TIME56");
    EXPECT_EQ(payload, "/home/me|/usr/bin/tamo|tamo://chat/abc\0activation-token=sway-1234_TIME56\0"s);
    // What an older reader takes: the command line alone.
    EXPECT_EQ(payload.substr(0, payload.find('\0')), "/home/me|/usr/bin/tamo|tamo://chat/abc");
    // No token, or one that is not a token: the message older versions sent.
    for (const std::string& bad : {""s, "with space"s, "tab\there"s, "nul\0inside"s, "\xD1\x8F"s,
                                   std::string(kMaxActivationToken + 1, 'a')}) {
        // A rejected token must leave the message byte for byte as if none had been given. A NUL
        // inside a token would otherwise end its field early and start another one.
        EXPECT_EQ(encode_handover("/home/me", args, bad), encode_handover("/home/me", args)) << bad;
    }
    // The limit is inclusive: this length is valid, and one more byte is refused in the loop
    // above.
    EXPECT_TRUE(valid_activation_token(std::string(kMaxActivationToken, 'a')));
}

struct DecodeCase {
    std::string name;
    std::string message;  // exactly the bytes the sender stated
    // Filled in the order working directory, arguments, activation token. Rows that leave the
    // token out expect an empty one.
    Handover expected;
};

class HandoverDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HandoverDecode, ReadsWithinTheStatedLength) {
    EXPECT_EQ(decode_handover(GetParam().message), GetParam().expected);
}

// Decoding has two stages. Up to the first NUL, bars split the text into the directory and the
// arguments, so "||" gives an empty directory and two empty arguments. After it, NULs separate
// named fields: in "colour=red", "activation-token=t1", "x" just the token is taken. Bars mean
// nothing there, so "a|b" stays whole. The last token field decides, even when it is bad: t1
// followed by an invalid token leaves none. Bytes that are not valid UTF-8 become U+FFFD, written
// EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverDecode,
    ::testing::Values(
        DecodeCase{"plain",
                   "/home/me|/usr/bin/tamo|tamo://chat/abc\0"s,
                   {"/home/me", {"/usr/bin/tamo", "tamo://chat/abc"}}},
        DecodeCase{"stops_at_first_nul", "cwd|prog\0|ignored\0"s, {"cwd", {"prog"}}},
        // Earlier Windows builds sent a second NUL (and counted it).
        DecodeCase{"two_nuls_from_an_older_sender",
                   "cwd|prog|tamo://chat/abc\0\0"s,
                   {"cwd", {"prog", "tamo://chat/abc"}}},
        DecodeCase{
            "no_nul_taken_to_its_length", "cwd|prog|tamo://join/x"s, {"cwd", {"prog", "tamo://join/x"}}},
        DecodeCase{"bar_inside_an_argument_splits_it",
                   "cwd|prog|tamo://chat/a?x=1|2\0"s,
                   {"cwd", {"prog", "tamo://chat/a?x=1", "2"}}},
        DecodeCase{"empty_cwd_and_empty_pieces", "||\0"s, {"", {"", ""}}},
        DecodeCase{"empty_message", ""s, {"", {}}}, DecodeCase{"only_nul", "\0"s, {"", {}}},
        DecodeCase{"invalid_utf8_replaced", "c\xFFw|p\xC3\0"s, {"c\xEF\xBF\xBDw", {"p\xEF\xBF\xBD"}}},
        DecodeCase{"utf8_kept", "/home/\xD1\x8F|prog\0"s, {"/home/\xD1\x8F", {"prog"}}},
        DecodeCase{"token_after_the_command_line",
                   "cwd|prog\0activation-token=abc_TIME1\0"s,
                   {"cwd", {"prog"}, "abc_TIME1"}},
        DecodeCase{
            "token_field_without_final_nul", "cwd|prog\0activation-token=abc"s, {"cwd", {"prog"}, "abc"}},
        DecodeCase{"token_among_unknown_fields",
                   "cwd|prog\0colour=red\0activation-token=t1\0x\0"s,
                   {"cwd", {"prog"}, "t1"}},
        DecodeCase{"token_is_not_a_command_line_piece",
                   "cwd|prog\0activation-token=a|b\0"s,
                   {"cwd", {"prog"}, "a|b"}},
        DecodeCase{"token_with_space_dropped", "cwd|prog\0activation-token=a b\0"s, {"cwd", {"prog"}, ""}},
        DecodeCase{"empty_token_dropped", "cwd|prog\0activation-token=\0"s, {"cwd", {"prog"}, ""}},
        DecodeCase{"later_bad_token_leaves_none",
                   "cwd|prog\0activation-token=t1\0activation-token=\x01\0"s,
                   {"cwd", {"prog"}, ""}},
        DecodeCase{"field_name_must_match_exactly",
                   "cwd|prog\0Activation-Token=t1\0 activation-token=t2\0"s,
                   {"cwd", {"prog"}, ""}},
        DecodeCase{"token_too_long_dropped",
                   "cwd|p\0activation-token="s + std::string(kMaxActivationToken + 1, 'a'),
                   {"cwd", {"p"}, ""}},
        DecodeCase{"token_in_the_command_line_is_an_argument",
                   "cwd|activation-token=t1\0"s,
                   {"cwd", {"activation-token=t1"}, ""}}),
    [](const auto& tp) { return tp.param.name; });

// Arguments survive the trip as long as they hold no bar. The format has no escape for it, so an
// argument with one comes back as two, as the table above shows.
TEST(HandoverPayload, RoundTrips) {
    const std::vector<std::string> args{"/opt/tamo/tamo", "tamo://stickers/Pack_1"};
    const auto decoded = decode_handover(encode_handover("/tmp/x y", args));
    EXPECT_EQ(decoded.working_directory, "/tmp/x y");
    EXPECT_EQ(decoded.args, args);
    EXPECT_EQ(decoded.activation_token, "");
    EXPECT_EQ(decode_handover(encode_handover("/tmp", args, "kwin-42")).activation_token, "kwin-42");
}

TEST(HandoverPayload, NeverReadsPastTheStatedLength) {
    // The sender's buffer continues after the stated length; only the view counts.
    const std::string buffer = "cwd|prog|tamo://chat/abcEXTRA\0"s;
    // The view covers the first 24 bytes and holds no NUL, so the decoder has to stop at the
    // view's size. Looking for a terminator would take EXTRA into the last argument.
    const std::string_view stated(buffer.data(), buffer.find("EXTRA"));
    const auto decoded = decode_handover(stated);
    // The directory is not counted: the two arguments are "prog" and the link. The assertion also
    // guards the index below.
    ASSERT_EQ(decoded.args.size(), 2u);
    EXPECT_EQ(decoded.args[1], "tamo://chat/abc");
}

}  // namespace
}  // namespace tamo::deeplink
