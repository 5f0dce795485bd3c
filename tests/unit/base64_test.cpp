#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamo {
namespace {

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

template <class T>
std::string error_of(const Result<T>& r) {
    return r ? "<no error>" : r.error().message;
}

struct Vector {
    const char* plain;
    const char* encoded;
};

// RFC 4648 section 10.
constexpr Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    for (const auto& v : kRfc4648) {
        EXPECT_EQ(base64_encode(std::string_view(v.plain)), v.encoded);
        EXPECT_EQ(base64_encode(bytes_of(v.plain)), v.encoded);
        const auto decoded = base64_decode(v.encoded);
        ASSERT_TRUE(decoded.has_value()) << v.encoded << ": " << decoded.error().message;
        EXPECT_EQ(*decoded, bytes_of(v.plain));
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
    for (std::size_t len = 0; len <= all.size(); len += 37) {
        const Bytes data(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(len));
        const std::string text = base64_encode(data);
        EXPECT_EQ(base64_decode(text).value_or(Bytes{}), data) << text;
    }
    EXPECT_EQ(base64_encode(Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
}

struct Bad {
    const char* text;
    const char* message;
};

TEST(Base64, RejectsMalformedTextWithItsReason) {
    const Bad cases[] = {
        // Outside the standard alphabet (URL-safe symbols, whitespace).
        {"Zm9v-A==", "Invalid symbol 45, offset 4."},
        {"Zm9v_A==", "Invalid symbol 95, offset 4."},
        {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
        {" Zm9v", "Invalid symbol 32, offset 0."},
        // A symbol after padding: the first '=' is out of place.
        {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
        {"Zm=9", "Invalid symbol 61, offset 2."},
        // Trailing bits that no byte uses must be zero.
        {"Zh==", "Invalid last symbol 104, offset 1."},
        {"Zm9=", "Invalid last symbol 57, offset 2."},
        // Padding missing, short or surplus.
        {"Zg", "Invalid padding"},
        {"Zg=", "Invalid padding"},
        {"Zm8", "Invalid padding"},
        {"Zm8==", "Invalid padding"},
        {"Zm9v=", "Invalid padding"},
        {"Zm9v====", "Invalid padding"},
        {"=", "Invalid padding"},
        // A lone symbol holds 6 bits, never a byte.
        {"Z", "Invalid input length"},
        {"Zm9vY", "Invalid input length"},
        {"Zm9vY===", "Invalid input length"},
    };
    for (const auto& c : cases) {
        const auto decoded = base64_decode(c.text);
        ASSERT_FALSE(decoded.has_value()) << "'" << c.text << "' decoded";
        EXPECT_EQ(decoded.error().message, c.message) << "input '" << c.text << "'";
    }
}

TEST(Z85, MatchesTheRfc32TestVector) {
    const Bytes data = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(data).value_or(""), "HelloWorld");
    EXPECT_EQ(z85_decode("HelloWorld").value_or(Bytes{}), data);
}

TEST(Z85, CoversTheWholeValueRange) {
    EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 0}).value_or(""), "00000");
    EXPECT_EQ(z85_encode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}).value_or(""), "%nSc0");
    EXPECT_EQ(z85_decode("%nSc0").value_or(Bytes{}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(z85_encode(Bytes{}).value_or("x"), "");
    // A 16-byte key becomes 20 characters.
    Bytes key;
    for (int i = 0; i < 16; ++i) key.push_back(static_cast<std::uint8_t>(i * 17));
    const auto text = z85_encode(key);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 20u);
    EXPECT_EQ(z85_decode(*text).value_or(Bytes{}), key);
}

TEST(Z85, RejectsBadLengthsCharactersAndOverflow) {
    EXPECT_EQ(error_of(z85_encode(Bytes{1, 2, 3})), "Z85 input length must be a multiple of 4 bytes, got 3");
    EXPECT_EQ(error_of(z85_decode("Hello1")), "Z85 text length must be a multiple of 5 characters, got 6");
    EXPECT_EQ(error_of(z85_decode("Hel\"o")), "invalid Z85 character '\"' at offset 3");
    EXPECT_EQ(error_of(z85_decode("Hello Worl")), "invalid Z85 character byte 32 at offset 5");
    // "%nSc1" is 2^32: one above what four bytes hold.
    EXPECT_EQ(error_of(z85_decode("00000%nSc1")), "Z85 group at offset 5 exceeds 2^32-1");
    EXPECT_EQ(error_of(z85_decode("#####")), "Z85 group at offset 0 exceeds 2^32-1");
}

}  // namespace
}  // namespace tamo
