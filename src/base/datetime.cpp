/*
 * Converts RFC 3339 date-times between text and DateTime. Parsing runs one Reader from left to
 * right over the input; its position is the only shared state, and the first bad field ends the
 * parse with an error. Each value is range-checked before it is stored, and the second is judged
 * again once the offset is known. Rendering goes the other way with no checks, so it relies on
 * fields that are already in range.
 */
#include "base/datetime.hpp"

#include <algorithm>
#include <cstddef>

namespace tamo {
namespace {

// Century years are leap years only when divisible by 400: 2000 is, 1900 is not.
bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be within 1..12, since it indexes the table directly.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return days[month - 1];
}

// Reads the fixed-width fields of RFC 3339 `date-time` left to right; every
// error names the field being read.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Consumes exactly count digits. On failure the position stays on the offending character,
    // which is where invalid() looks for the one to quote.
    Result<int> digits(std::size_t count, const char* field) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (pos_ >= text_.size()) return premature(field);
            const char c = text_[pos_];
            if (c < '0' || c > '9') return invalid(field);
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return value;
    }

    Status literal(char expected, const char* before) {
        if (pos_ >= text_.size()) return premature(before);
        if (text_[pos_] != expected) return invalid(before);
        ++pos_;
        return {};
    }

    // peek() and invalid() index the text without a bounds check, so callers test at_end() first.
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void advance() { ++pos_; }

    std::unexpected<Error> premature(const char* field) const {
        return fail(std::string("premature end of input while reading the ") + field);
    }
    std::unexpected<Error> invalid(const char* field) const {
        return fail(std::string("invalid character '") + shown(text_[pos_]) + "' in the " + field);
    }

private:
    // Bytes outside printable ASCII become hex, so a tab shows as \x09. The unsigned cast keeps
    // bytes from 0x80 up from turning into negative table indexes where char is signed.
    static std::string shown(char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) return std::string(1, c);
        static constexpr char hex[] = "0123456789abcdef";
        return std::string("\\x") + hex[byte >> 4] + hex[byte & 0x0F];
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Works for 0..99 only: 7 gives "07".
std::string two_digits(int value) {
    return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

Result<DateTime> DateTime::parse(std::string_view text) {
    Reader in(text);
    DateTime dt;

    auto year = in.digits(4, "year");
    if (!year) return std::unexpected(year.error());
    dt.year = *year;
    if (auto s = in.literal('-', "separator after the year"); !s) return std::unexpected(s.error());
    auto month = in.digits(2, "month");
    if (!month) return std::unexpected(month.error());
    if (*month < 1 || *month > 12) return fail("month out of range");
    dt.month = *month;
    if (auto s = in.literal('-', "separator after the month"); !s) return std::unexpected(s.error());
    auto day = in.digits(2, "day");
    if (!day) return std::unexpected(day.error());
    // Needs the year and month stored above: the month check protects the table lookup, and the
    // year decides whether February 29 exists.
    if (*day < 1 || *day > days_in_month(dt.year, dt.month)) return fail("day out of range");
    dt.day = *day;

    if (in.at_end()) return in.premature("date-time separator");
    if (const char c = in.peek(); c == 'T' || c == 't' || c == ' ') {
        in.advance();
    } else {
        return in.invalid("date-time separator");
    }

    auto hour = in.digits(2, "hour");
    if (!hour) return std::unexpected(hour.error());
    if (*hour > 23) return fail("hour out of range");
    dt.hour = *hour;
    if (auto s = in.literal(':', "separator after the hour"); !s) return std::unexpected(s.error());
    auto minute = in.digits(2, "minute");
    if (!minute) return std::unexpected(minute.error());
    if (*minute > 59) return fail("minute out of range");
    dt.minute = *minute;
    if (auto s = in.literal(':', "separator after the minute"); !s) return std::unexpected(s.error());
    auto second = in.digits(2, "second");
    if (!second) return std::unexpected(second.error());
    // 60 passes for now; whether it is a real leap second depends on the offset, which has not
    // been read yet.
    if (*second > 60) return fail("second out of range");
    dt.second = *second;

    if (!in.at_end() && in.peek() == '.') {
        in.advance();
        // Digits past the ninth are below a nanosecond: they are read and
        // dropped (truncated, not rounded).
        std::size_t count = 0;
        std::uint32_t nanos = 0;
        while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9') {
            // Nine digits at most reach 999999999, which fits in 32 bits, so a longer fraction
            // cannot overflow.
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(in.peek() - '0');
            ++count;
            in.advance();
        }
        if (count == 0) {
            if (in.at_end()) return in.premature("fraction of the second");
            return in.invalid("fraction of the second");
        }
        // Scales a short fraction to nanoseconds: ".25" leaves nanos at 25 and count at 2, and
        // seven multiplications give 250000000. With nine or more digits the loop does not run.
        for (std::size_t i = count; i < 9; ++i) nanos *= 10;
        dt.nanosecond = nanos;
    }

    if (in.at_end()) return in.premature("offset");
    const char sign = in.peek();
    if (sign == 'Z' || sign == 'z') {
        in.advance();
        dt.offset_seconds = 0;
    } else if (sign == '+' || sign == '-') {
        in.advance();
        auto oh = in.digits(2, "offset hour");
        if (!oh) return std::unexpected(oh.error());
        if (*oh > 23) return fail("offset hour out of range");
        if (auto s = in.literal(':', "separator in the offset"); !s) return std::unexpected(s.error());
        auto om = in.digits(2, "offset minute");
        if (!om) return std::unexpected(om.error());
        if (*om > 59) return fail("offset minute out of range");
        const int seconds = *oh * 3600 + *om * 60;
        dt.offset_seconds = sign == '-' ? -seconds : seconds;
    } else {
        return in.invalid("offset");
    }
    if (!in.at_end()) return fail("unexpected characters after the offset");

    // A leap second is the last second of a UTC day: 23:59:60 in UTC, which
    // is some other local time under a non-zero offset.
    if (dt.second == 60) {
        const int local_minutes = dt.hour * 60 + dt.minute;
        // C++ remainders keep the sign of the dividend, so 1440 is added to bring negative results
        // back into the day. For 05:29:60+05:30, 329 - 330 is -1, which becomes 1439, or 23:59.
        const int utc_minutes = ((local_minutes - dt.offset_seconds / 60) % 1440 + 1440) % 1440;
        if (utc_minutes != 23 * 60 + 59) return fail("second out of range");
    }
    return dt;
}

std::string DateTime::render() const {
    std::string out;
    out += static_cast<char>('0' + year / 1000 % 10);
    out += static_cast<char>('0' + year / 100 % 10);
    out += two_digits(year % 100);
    out += '-';
    out += two_digits(month);
    out += '-';
    out += two_digits(day);
    out += ' ';
    out += std::to_string(hour);
    out += ':';
    out += two_digits(minute);
    out += ':';
    out += two_digits(second);
    out += '.';
    std::string fraction = std::to_string(nanosecond);
    // Leading zeros restore the place value that to_string drops: 5000000 becomes "005000000",
    // then "005" after trimming. The min keeps the unsigned subtraction from wrapping if the
    // number has ten digits.
    fraction.insert(0, 9 - std::min<std::size_t>(fraction.size(), 9), '0');
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    out += fraction;
    out += ' ';
    // "-00:00" (offset unknown) is kept as zero and shown as "+".
    out += offset_seconds < 0 ? '-' : '+';
    // The sign is already written, and dividing a negative value would give negative digits.
    // -12600 is split as 12600, giving 03:30:00.
    const int abs_offset = offset_seconds < 0 ? -offset_seconds : offset_seconds;
    out += two_digits(abs_offset / 3600);
    out += ':';
    out += two_digits(abs_offset / 60 % 60);
    out += ':';
    out += two_digits(abs_offset % 60);
    return out;
}

}  // namespace tamo
