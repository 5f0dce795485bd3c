#include "update/signature.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <sodium.h>

#include "base/base64.hpp"
#include "base/semver.hpp"
#include "base/utf8.hpp"

namespace tamo::update {
namespace {

constexpr char kInvalidEncoding[] = "Invalid encoding in minisign data";
constexpr char kUnsupported[] = "This signature algorithm is not supported by this implementation";
constexpr char kDifferentKey[] = "The signature was created with a different key than the one provided";
constexpr char kFailed[] = "The signature verification failed";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
    bool prehashed = false;
    KeyId id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
};

// Base64 text -> UTF-8 text of a minisign file.
Result<std::string> decode_file(std::string_view base64) {
    auto bytes = base64_decode(base64);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text)) {
        return fail("The signature " + std::string(base64) +
                    " cannot be decoded: it must be valid base64 text, and the contents of the "
                    "signature file that the packaging tool produced.");
    }
    return text;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// A base64 line that must decode to exactly `size` bytes starting with 'E'.
Result<Bytes> decode_line(const std::vector<std::string_view>& all, std::size_t index, std::size_t size) {
    if (index >= all.size()) return fail(kInvalidEncoding);
    auto bytes = base64_decode(all[index]);
    if (!bytes || bytes->size() != size) return fail(kInvalidEncoding);
    return bytes;
}

Result<PublicKey> read_public_key(std::string_view base64) {
    auto text = decode_file(base64);
    if (!text) return std::unexpected(text.error());
    auto bytes = decode_line(lines(*text), 1, 2 + 8 + crypto_sign_PUBLICKEYBYTES);
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E') return fail(kInvalidEncoding);
    if ((*bytes)[1] != 'd' && (*bytes)[1] != 'D') return fail(kUnsupported);
    PublicKey key;
    std::copy_n(bytes->begin() + 2, key.id.size(), key.id.begin());
    std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

Result<Signature> read_signature(std::string_view base64) {
    auto text = decode_file(base64);
    if (!text) return std::unexpected(text.error());
    const auto all = lines(*text);

    auto bytes = decode_line(all, 1, 2 + 8 + crypto_sign_BYTES);
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E') return fail(kInvalidEncoding);
    Signature sig;
    if ((*bytes)[1] == 'D') {
        sig.prehashed = true;
    } else if ((*bytes)[1] != 'd') {
        return fail(kUnsupported);
    }
    std::copy_n(bytes->begin() + 2, sig.id.size(), sig.id.begin());
    std::copy_n(bytes->begin() + 10, sig.signature.size(), sig.signature.begin());

    if (all.size() < 3 || !all[2].starts_with(kTrustedPrefix)) return fail(kInvalidEncoding);
    sig.trusted_comment = std::string(all[2].substr(kTrustedPrefix.size()));

    auto global = decode_line(all, 3, crypto_sign_BYTES);
    if (!global) return std::unexpected(global.error());
    std::copy(global->begin(), global->end(), sig.global.begin());
    return sig;
}

bool verify(std::span<const std::uint8_t> message,
            const std::array<std::uint8_t, crypto_sign_BYTES>& signature, const PublicKey& key) {
    static const std::uint8_t empty = 0;
    const std::uint8_t* data = message.empty() ? &empty : message.data();
    return crypto_sign_verify_detached(signature.data(), data, message.size(), key.key.data()) == 0;
}

std::string_view strip_v(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    return text;
}

std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kField = "version:";
    while (true) {
        const auto tab = trusted_comment.find('\t');
        const std::string_view field = trusted_comment.substr(0, tab);
        if (field.starts_with(kField)) return field.substr(kField.size());
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

bool same_version(std::string_view signed_text, std::string_view announced) {
    auto a = SemVer::parse(strip_v(signed_text));
    auto b = SemVer::parse(strip_v(announced));
    if (a && b) return *a == *b;
    return signed_text == announced;
}

Status check_version(std::string_view trusted_comment, std::string_view announced,
                     bool require_signed_version) {
    const auto version = signed_version(trusted_comment);
    if (!version) {
        if (!require_signed_version) return {};
        return fail(
            "The update signature does not specify the version it was signed for, which "
            "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
            "`requireSignedVersion`.");
    }
    if (same_version(*version, announced)) return {};
    return fail(
        "The update was signed for version " + std::string(*version) +
        " but the update endpoint announced version " + std::string(announced) +
        ". The endpoint response may have been tampered with to force installing a different release.");
}

}  // namespace

struct PackageVerifier::State {
    PublicKey key;
    Signature sig;
    std::string version;
    bool require_signed_version = false;
    crypto_generichash_state hash;
};

PackageVerifier::PackageVerifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
PackageVerifier::PackageVerifier(PackageVerifier&&) noexcept = default;
PackageVerifier& PackageVerifier::operator=(PackageVerifier&&) noexcept = default;
PackageVerifier::~PackageVerifier() = default;

Result<PackageVerifier> PackageVerifier::prepare(const SignatureCheck& check) {
    if (sodium_init() < 0) return fail(kFailed);
    auto key = read_public_key(check.pubkey);
    if (!key) return std::unexpected(key.error());
    auto sig = read_signature(check.signature);
    if (!sig) return std::unexpected(sig.error());
    if (sig->id != key->id) return fail(kDifferentKey);

    auto state = std::make_unique<State>();
    state->key = *key;
    state->sig = std::move(*sig);
    state->version = std::string(check.version);
    state->require_signed_version = check.require_signed_version;
    crypto_generichash_init(&state->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    return PackageVerifier(std::move(state));
}

bool PackageVerifier::prehashed() const {
    return state_->sig.prehashed;
}

void PackageVerifier::update(std::span<const std::uint8_t> piece) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    for (std::size_t offset = 0; offset < piece.size(); offset += kBlock) {
        const auto block = piece.subspan(offset, std::min(kBlock, piece.size() - offset));
        crypto_generichash_update(&state_->hash, block.data(), block.size());
    }
}

Status PackageVerifier::finish(std::span<const std::uint8_t> whole_package) {
    const State& s = *state_;
    if (s.sig.prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash_final(&state_->hash, digest.data(), digest.size());
        if (!verify(digest, s.sig.signature, s.key)) return fail(kFailed);
    } else if (!verify(whole_package, s.sig.signature, s.key)) {
        return fail(kFailed);
    }

    std::vector<std::uint8_t> global_message(s.sig.signature.begin(), s.sig.signature.end());
    global_message.insert(global_message.end(), s.sig.trusted_comment.begin(), s.sig.trusted_comment.end());
    if (!verify(global_message, s.sig.global, s.key)) return fail(kFailed);

    return check_version(s.sig.trusted_comment, s.version, s.require_signed_version);
}

Status verify_update_signature(std::span<const std::uint8_t> package, const SignatureCheck& check) {
    auto verifier = PackageVerifier::prepare(check);
    if (!verifier) return std::unexpected(verifier.error());
    if (verifier->prehashed()) {
        verifier->update(package);
        return verifier->finish();
    }
    return verifier->finish(package);
}

}  // namespace tamo::update
