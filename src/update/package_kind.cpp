/*
 * Tells the kind of a package by comparing its leading bytes with known signatures; the rest of
 * the data is not looked at, so a match does not prove the package well formed.
 */
#include "update/package_kind.hpp"

#include <algorithm>
#include <array>

namespace tamo::update {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> data, const std::array<std::uint8_t, N>& prefix) {
    // The size test comes first, so data shorter than the prefix is never read past its end.
    return data.size() >= N && std::equal(prefix.begin(), prefix.end(), data.begin());
}

}  // namespace

PackageKind detect_package_kind(std::span<const std::uint8_t> p) {
    constexpr std::array<std::uint8_t, 8> kSpannedZip{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
    constexpr std::array<std::uint8_t, 8> kCompoundFile{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (p.size() >= 4 && p[0] == 'P' && p[1] == 'K' &&
        ((p[2] == 0x03 && p[3] == 0x04) || (p[2] == 0x05 && p[3] == 0x06) ||
         (p[2] == 0x07 && p[3] == 0x08))) {
        return PackageKind::Zip;
    }
    // The test above misses this form because its third byte is 0x30.
    if (starts_with(p, kSpannedZip)) return PackageKind::Zip;
    if (p.size() >= 2 && p[0] == 'M' && p[1] == 'Z') return PackageKind::Nsis;
    if (starts_with(p, kCompoundFile)) return PackageKind::Msi;
    return PackageKind::Unknown;
}

}  // namespace tamo::update
