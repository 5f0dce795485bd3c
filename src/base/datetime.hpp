#pragma once
// RFC 3339 date-time, keeping the offset as written.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tamo {

struct DateTime {
    int year = 0;  // 0000..9999
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;  // 0..60 (leap second accepted)
    std::uint32_t nanosecond = 0;
    int offset_seconds = 0;  // east of UTC; "Z" is 0

    // Strict RFC 3339 `date-time` ("T"/"t"/" " separator, "Z"/"z" or
    // +hh:mm / -hh:mm). Calendar validity is checked (2024-13-01 fails,
    // 2023-02-29 fails). The error text says which field is wrong.
    // Second 60 is accepted only as the last second of a UTC day (23:59:60
    // once the offset is applied). Fraction digits past the ninth are
    // truncated, not rounded.
    static Result<DateTime> parse(std::string_view text);

    // "2024-05-01 9:05:07.25 +03:00:00": date, hour without leading zero,
    // fraction without trailing zeros but at least one digit, offset with
    // seconds.
    std::string render() const;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

}  // namespace tamo
