// The libraries cross-built from Debian's sources (scripts/cross-deps.sh),
// working on Windows: libsodium through the package signature check (Ed25519
// and BLAKE2b-512), libzip through the installer hand-off's archives
// (win32_install_test.cpp).
#include <string>

#include <gtest/gtest.h>

#include "update/signature.hpp"

namespace tamo::update {
namespace {

// Made once with minisign 0.11 for the package text below; a throwaway key
// whose secret half was never kept.
constexpr const char kPubkey[] =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzA0QjJGNTdCRDk5QUNEClJXVE5tdGw3OWJJRURBZmVUemx6"
    "K0RqdW93aWRQR29lclM2ZHByckVSdm9HY3lGZFhpY1RJQ201Cg==";
constexpr const char kPrehashed[] =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVUTm10bDc5YklFRERDU25JS1l1"
    "N2dWTEkzdTFLM1BlS0VjdDErbGlsMjMzUmE4cFg2ZEgzMm1mcjRPMjB3UVVuT1NoUUY3UHQ5VCtLdHZWbXd0dUhxY3lDRCtWMzhN"
    "aHdZPQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxIGZpbGU6cGtnIHZlcnNpb246MS44LjAKYU9ieDA5ZnZtS2xDOUkvM1VV"
    "Zk9FN0gxOUpvSWNRQStGUkFwK0pyL1ZRcm5oSFZjNEVkdlRyVEJXWFhxZ2xFVGNTb1ZpQUdxVHE4dWIvTW0yL01YQmc9PQo=";
constexpr const char kLegacy[] =
    "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUldUTm10bDc5YklFREprUEpxazRK"
    "MFJsNzR0aEZJS2RlbTNLVGJqb1JiMUUrMnk1YURQamxyNmJCeHlYMjVoY3ZXcnNuQmtBZmV0MnJGM3lUNDR3WkFRNE5ZT29VLy8x"
    "OXd3PQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxIGZpbGU6cGtnIHZlcnNpb246MS44LjAKdEk3a2taektJRTZWRXNrclJO"
    "MnN4ak1wd2RyUEI2anNqTmhhSGNaOHI5aHN0Z1o4Z3BnbTFzWFRuamFPTWd3Zk5LNHFmdUtjVnhwVndwUlUxUSsrRFE9PQo=";

const std::string kPackage = "tamo package\n";

std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(CrossBuiltSodium, BothSignatureFormsVerifyAndATamperedPackageDoesNot) {
    for (const char* signature : {kPrehashed, kLegacy}) {
        const SignatureCheck check{signature, kPubkey, "1.8.0", false};
        const auto good = verify_update_signature(bytes(kPackage), check);
        EXPECT_TRUE(good) << good.error().message;
        EXPECT_FALSE(verify_update_signature(bytes("tamo packagE\n"), check));
    }
}

}  // namespace
}  // namespace tamo::update
