#pragma once
// Semantic Versioning 2.0.0: strict parsing, precedence, and the update
// rule's build-metadata tie-break.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tamo {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers
    std::vector<std::string> build;  // build-metadata identifiers

    // Strict: "1.2.3", "1.2.3-rc.1+build.5". No leading 'v', no spaces,
    // no leading zeros in numeric parts. The error text names the fault.
    static Result<SemVer> parse(std::string_view text);

    std::string to_string() const;

    // SemVer 2.0.0 precedence (build metadata ignored).
    friend std::strong_ordering precedence(const SemVer& a, const SemVer& b);
    // Precedence, then build metadata compared the same way as pre-release
    // identifiers as the last tie-break: 1.7.11+2 > 1.7.11+1.
    friend std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

    // All five parts equal.
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

std::strong_ordering precedence(const SemVer& a, const SemVer& b);
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace tamo
