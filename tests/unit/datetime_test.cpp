#include "base/datetime.hpp"

#include <gtest/gtest.h>

namespace tamo {
namespace {

struct Rendered {
    const char* input;
    const char* rendered;
};

TEST(DateTime, ParsesAndRendersWithTheWrittenOffset) {
    const Rendered cases[] = {
        {"2024-05-01T12:30:00Z", "2024-05-01 12:30:00.0 +00:00:00"},
        {"2024-05-01T09:05:07.250+03:00", "2024-05-01 9:05:07.25 +03:00:00"},
        {"2024-05-01T00:00:00-05:30", "2024-05-01 0:00:00.0 -05:30:00"},
        {"2024-05-01t23:59:59.999999999z", "2024-05-01 23:59:59.999999999 +00:00:00"},
        {"2024-05-01 01:02:03.000001+23:59", "2024-05-01 1:02:03.000001 +23:59:00"},
        {"0000-01-01T00:00:00.0Z", "0000-01-01 0:00:00.0 +00:00:00"},
        {"9999-12-31T23:59:59.5-23:59", "9999-12-31 23:59:59.5 -23:59:00"},
        // "-00:00" (offset unknown) holds the same instant as "Z".
        {"2024-05-01T12:30:00-00:00", "2024-05-01 12:30:00.0 +00:00:00"},
        // Digits below a nanosecond are dropped, not rounded.
        {"2024-05-01T12:30:00.1234567899Z", "2024-05-01 12:30:00.123456789 +00:00:00"},
        // Leap years and leap seconds.
        {"2024-02-29T00:00:00Z", "2024-02-29 0:00:00.0 +00:00:00"},
        {"2000-02-29T00:00:00Z", "2000-02-29 0:00:00.0 +00:00:00"},
        {"2016-12-31T23:59:60Z", "2016-12-31 23:59:60.0 +00:00:00"},
        {"2016-12-31T18:59:60-05:00", "2016-12-31 18:59:60.0 -05:00:00"},
    };
    for (const auto& c : cases) {
        const auto dt = DateTime::parse(c.input);
        ASSERT_TRUE(dt.has_value()) << c.input << ": " << dt.error().message;
        EXPECT_EQ(dt->render(), c.rendered) << c.input;
    }
}

TEST(DateTime, KeepsFieldsAndOffset) {
    const auto dt = DateTime::parse("2024-05-01T09:05:07.250-05:30");
    ASSERT_TRUE(dt.has_value());
    EXPECT_EQ(*dt, (DateTime{2024, 5, 1, 9, 5, 7, 250'000'000, -(5 * 3600 + 30 * 60)}));
}

struct Bad {
    const char* input;
    const char* message;
};

TEST(DateTime, ErrorsSayWhichFieldIsWrong) {
    const Bad cases[] = {
        {"", "premature end of input while reading the year"},
        {"2024", "premature end of input while reading the separator after the year"},
        {"2024-05-0", "premature end of input while reading the day"},
        {"2024-05-01", "premature end of input while reading the date-time separator"},
        {"2024-05-01T12:30:00", "premature end of input while reading the offset"},
        {"2024-05-01T12:30:00.Z", "invalid character 'Z' in the fraction of the second"},
        {"2024-05-01T12:30:00.", "premature end of input while reading the fraction of the second"},
        {"2024-05-01T12:30:00+03", "premature end of input while reading the separator in the offset"},
        {"24-05-01T12:30:00Z", "invalid character '-' in the year"},
        {"2024/05/01T12:30:00Z", "invalid character '/' in the separator after the year"},
        {"2024-5-01T12:30:00Z", "invalid character '-' in the month"},
        {"2024-05-01X12:30:00Z", "invalid character 'X' in the date-time separator"},
        {"2024-05-01T12:30Z", "invalid character 'Z' in the separator after the minute"},
        {"2024-05-01T12:30:00+0300", "invalid character '0' in the separator in the offset"},
        {"2024-05-01T12:30:00 Z", "invalid character ' ' in the offset"},
        {"2024-05-01T12:30:00ZZ", "unexpected characters after the offset"},
        {"2024-05-01T12:30:00Z ", "unexpected characters after the offset"},
        {"2024-13-01T00:00:00Z", "month out of range"},
        {"2024-00-01T00:00:00Z", "month out of range"},
        {"2024-04-31T00:00:00Z", "day out of range"},
        {"2023-02-29T00:00:00Z", "day out of range"},
        {"1900-02-29T00:00:00Z", "day out of range"},
        {"2024-05-00T00:00:00Z", "day out of range"},
        {"2024-05-01T24:00:00Z", "hour out of range"},
        {"2024-05-01T12:60:00Z", "minute out of range"},
        {"2024-05-01T12:30:61Z", "second out of range"},
        {"2024-05-01T12:30:60Z", "second out of range"},  // not the end of a UTC day
        {"2024-05-01T12:30:00+24:00", "offset hour out of range"},
        {"2024-05-01T12:30:00+01:60", "offset minute out of range"},
    };
    for (const auto& c : cases) {
        const auto dt = DateTime::parse(c.input);
        ASSERT_FALSE(dt.has_value()) << "'" << c.input << "' parsed";
        EXPECT_EQ(dt.error().message, c.message) << "input '" << c.input << "'";
    }
}

}  // namespace
}  // namespace tamo
