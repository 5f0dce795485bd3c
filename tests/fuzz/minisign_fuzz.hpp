#pragma once
// A fixed minisign key and a package it signed (prehashed, trusted comment
// "version:1.7.12"), so that either reader can be fuzzed with the other side
// valid and the check runs past the reader. Made with minisign 0.11; only the
// public halves are kept.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "update/signature.hpp"

namespace tamo::fuzz {

inline constexpr std::string_view kMinisignKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQUExN0Q4MDg5NDk4MTE5NwpSV1NYRVppVUNOZ1hxczc4MCtIUDlr"
    "UFNjNnVESmx2ZTBpZEZ1RmY3U1hpWkpEWEZoZ01vclV0aQo=";
inline constexpr std::string_view kMinisignSignature =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVTWEVaaVVDTmdYcXJ1bFdXc0VmVldZ"
    "VlArZXFOUEw4eWpYVTgrZzY0bTlFNVlIeXlHaU42ZHN3T3EyMmdqbmlXK214M1FqdDROYXFBT2VvenZpWFJYc3RXcG1kcEhlcVE4PQp0"
    "cnVzdGVkIGNvbW1lbnQ6IHZlcnNpb246MS43LjEyCjZ5c2d0dDVzcEV4YnpUMjZBdytlOSt5MkRCYjNmTTJJK2psc0RmYzhLelRQK2lu"
    "N0RmeUxvU0VUWnNhK2F4cmQvU3dpa2JRT1JPemJZVWVwR3F6Q0N3PT0K";
inline constexpr std::string_view kSignedPackage = "fuzz package\n";

// Checks the package with a key and a signature in base64, as the update
// settings and a release carry them.
inline void check_signature(const std::string& key, const std::string& signature) {
    const update::SignatureCheck check{signature, key, "1.7.12", true};
    const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(kSignedPackage.data()),
                                                kSignedPackage.size());
    (void)update::verify_update_signature(package, check);
}

}  // namespace tamo::fuzz
