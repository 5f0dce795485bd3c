#pragma once
// Checking a package against its minisign signature and the trusted key.
#include <cstdint>
#include <memory>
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

// The same check in steps, for a package that is read piece by piece (a
// pre-hashed signature needs only one pass over the pieces; a plain one needs
// the whole package at the end).
class PackageVerifier {
public:
    // Reads the key and the signature and checks that they belong together.
    static Result<PackageVerifier> prepare(const SignatureCheck& check);

    // Whether the signature covers the package's BLAKE2b-512 digest.
    bool prehashed() const;
    // Pre-hashed only: the next piece of the package.
    void update(std::span<const std::uint8_t> piece);
    // The signatures and the version binding. A plain signature takes the
    // whole package here; a pre-hashed one the pieces given to `update`.
    Status finish(std::span<const std::uint8_t> whole_package = {});

    struct State;
    explicit PackageVerifier(std::unique_ptr<State> state);
    PackageVerifier(PackageVerifier&&) noexcept;
    PackageVerifier& operator=(PackageVerifier&&) noexcept;
    ~PackageVerifier();

private:
    std::unique_ptr<State> state_;
};

}  // namespace tamo::update
