#pragma once
// Checking a package against its minisign signature and the trusted key.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace tamo::update {

struct SignatureCheck {
    std::string_view signature;  // base64 of the signature file, as the release carries it
    std::string_view pubkey;     // base64 of the public-key file, as the settings carry it
    std::string_view version;    // the version the endpoint announced
    bool require_signed_version = false;
};

// Plain ("Ed") and pre-hashed ("ED", BLAKE2b-512) signatures, the key id,
// the global signature over the trusted comment, and the trusted comment's
// "version:" field against the announced version. The first failing step
// gives its error text.
Status verify_update_signature(std::span<const std::uint8_t> package, const SignatureCheck& check);

}  // namespace tamo::update
