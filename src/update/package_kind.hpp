#pragma once
// What a downloaded package is, by its first bytes.
#include <cstdint>
#include <span>

namespace tamo::update {

enum class PackageKind : std::uint8_t { Zip, Nsis, Msi, Unknown };

// Zip ("PK" 03 04 / 05 06 / 07 08, or "PK00PK" 03 04), Windows executable
// ("MZ", an NSIS-style installer), Windows Installer compound file; anything
// else, or fewer than two bytes, is not installable.
PackageKind detect_package_kind(std::span<const std::uint8_t> package);

}  // namespace tamo::update
