// Signature checks against packages signed by the real minisign at test time,
// in both modes, and tampered copies of those signatures.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "update/signature.hpp"
#include "update_tools.hpp"

namespace tamo::update {
namespace {

using namespace testing;

// These texts are compared whole, so they must match the verifier's wording to the letter.
constexpr char kInvalidEncoding[] = "Invalid encoding in minisign data";
constexpr char kUnsupported[] = "This signature algorithm is not supported by this implementation";
// Comes from the key id, not from a failed check of the signature. Changing an id byte of the
// public key gives this message, while changing a byte of the key itself gives kFailed.
constexpr char kDifferentKey[] = "The signature was created with a different key than the one provided";
constexpr char kFailed[] = "The signature verification failed";

// The signed version comes first, the announced one second; swapped arguments would still compile.
std::string mismatch(const std::string& signed_version, const std::string& announced) {
    return "The update was signed for version " + signed_version +
           " but the update endpoint announced version " + announced +
           ". The endpoint response may have been tampered with to force installing a different release.";
}

// A minisign file (base64) with one of its lines changed.
std::string edit_line(const std::string& base64, std::size_t index,
                      const std::function<std::string(std::string)>& f) {
    // Dereferenced unchecked: the input must be valid base64. The decoded lines are 0 the
    // untrusted comment, 1 the signature or key, 2 the trusted comment and 3 the global signature;
    // a public key has just the first two.
    auto decoded = base64_decode(base64);
    std::string text(decoded->begin(), decoded->end());
    std::vector<std::string> lines;
    // A final newline adds no empty line: for "a\nb\n" start goes 0, 2, 4 and the loop ends with
    // two lines. A last line without a newline is still taken.
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An index past the last line changes nothing, so a wrong index would show up as a test
        // that unexpectedly verifies.
        const std::string line = i == index ? f(lines[i]) : lines[i];
        out += line + "\n";
    }
    return base64_encode(out);
}

// A base64 line whose decoded bytes are changed by `f`.
std::function<std::string(std::string)> edit_bytes(std::function<void(Bytes&)> f) {
    // Captures f by value, because the returned function outlives this call and its parameter.
    return [f](std::string line) {
        Bytes bytes = *base64_decode(line);
        f(bytes);
        return base64_encode(bytes);
    };
}

// Keeps the first `keep` lines with their newlines and drops the rest. The text must have at least
// that many newlines, since a failed find gives npos and adding 1 wraps to 0.
std::string drop_lines_from(const std::string& base64, std::size_t keep) {
    auto decoded = base64_decode(base64);
    std::string text(decoded->begin(), decoded->end());
    std::size_t pos = 0;
    for (std::size_t i = 0; i < keep; ++i) pos = text.find('\n', pos) + 1;
    return base64_encode(text.substr(0, pos));
}

class Signatures : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the minisign runs are shared. Tests must
    // treat the results as read-only and change copies.
    static void SetUpTestSuite() {
        const auto folder = work_folder("signatures");
        key = minisign_keypair(folder, "release");
        other = minisign_keypair(folder, "other");
        package.resize(100'000);
        // i * 7 alone would repeat every 256 bytes in the stored byte. The i / 251 term shifts it:
        // byte 0 is 0, byte 256 is 1.
        for (std::size_t i = 0; i < package.size(); ++i)
            package[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        const auto file = folder / "Tamo-1.8.0-installer.exe";
        // The length is passed along because the data contains zero bytes.
        write_bytes(file, std::string_view(reinterpret_cast<const char*>(package.data()), package.size()));
        write_bytes(folder / "empty.bin", "");

        // Fields in the trusted comment are separated by tabs; the version field is what the
        // binding tests depend on.
        const char* comment = "timestamp:1714550000\tfile:Tamo-1.8.0-installer.exe\tversion:1.8.0";
        prehashed = minisign_sign(key, file, comment);
        // The last argument selects the older mode, which signs the package itself instead of its
        // hash.
        legacy = minisign_sign(key, file, comment, true);
        no_version = minisign_sign(key, file, "timestamp:1714550000\tfile:Tamo-1.8.0-installer.exe");
        v_prefixed = minisign_sign(key, file, "version:v1.8.0");
        other_version = minisign_sign(key, file, "timestamp:1\tversion:1.8.1");
        not_semver = minisign_sign(key, file, "version:nightly");
        other_key = minisign_sign(other, file, comment);
        empty_prehashed = minisign_sign(key, folder / "empty.bin", "version:1.8.0");
        empty_legacy = minisign_sign(key, folder / "empty.bin", "version:1.8.0", true);
        // Has to follow the signing, which leaves the .minisig file beside the package. The text
        // is kept without the base64 wrapping that the other signatures have.
        const Bytes raw = read_bytes(file.string() + ".minisig");
        raw_file.assign(raw.begin(), raw.end());
    }

    // The default key is evaluated at each call and not at declaration, so it is the one
    // SetUpTestSuite has made by then.
    static Status check(const Bytes& bytes, const std::string& signature,
                        const std::string& version = "1.8.0", bool require = false,
                        const std::string& pubkey = key.pubkey) {
        return verify_update_signature(bytes, SignatureCheck{signature, pubkey, version, require});
    }

    // Folds success and failure into one string, so a failed comparison prints the actual message.
    static std::string text(const Status& s) { return s ? "ok" : s.error().message; }

    static inline MinisignKey key, other;
    static inline Bytes package;
    static inline std::string prehashed, legacy, no_version, v_prefixed, other_version, not_semver, other_key,
        empty_prehashed, empty_legacy, raw_file;
};

TEST_F(Signatures, BothModesVerifyWithTheSameKey) {
    EXPECT_EQ(text(check(package, prehashed)), "ok");
    EXPECT_EQ(text(check(package, legacy)), "ok");
    // Zero bytes are a valid package in both modes: the hash of nothing and the empty message are
    // signed like any other.
    EXPECT_EQ(text(check({}, empty_prehashed)), "ok");
    EXPECT_EQ(text(check({}, empty_legacy)), "ok");
}

TEST_F(Signatures, PieceByPiece) {
    const std::span<const std::uint8_t> all(package);
    auto verifier = PackageVerifier::prepare(SignatureCheck{prehashed, key.pubkey, "1.8.0", false});
    ASSERT_TRUE(verifier);
    ASSERT_TRUE(verifier->prehashed());
    // The pieces meet without gap or overlap: byte 0, then bytes 1 to 4095, then everything from
    // 4096. The odd sizes show that the result does not depend on how the data is split.
    verifier->update(all.first(1));
    verifier->update(all.subspan(1, 4095));
    verifier->update(all.subspan(4096));
    EXPECT_EQ(text(verifier->finish()), "ok");

    auto short_one = PackageVerifier::prepare(SignatureCheck{prehashed, key.pubkey, "1.8.0", false});
    // 99,999 of the 100,000 bytes. A missing end cannot be noticed while updating, so it is finish
    // that reports it.
    short_one->update(all.first(all.size() - 1));
    EXPECT_EQ(text(short_one->finish()), kFailed);

    auto plain = PackageVerifier::prepare(SignatureCheck{legacy, key.pubkey, "1.8.0", false});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->prehashed());
    // A plain signature covers the package itself, so the whole of it is given to finish and no
    // update call comes before.
    EXPECT_EQ(text(plain->finish(all)), "ok");

    // The key id is compared in prepare, so a foreign signature is refused before any byte of the
    // package is supplied.
    auto other_key_verifier = PackageVerifier::prepare(SignatureCheck{other_key, key.pubkey, "1.8.0", false});
    ASSERT_FALSE(other_key_verifier);
    EXPECT_EQ(other_key_verifier.error().message, kDifferentKey);
}

TEST_F(Signatures, TamperedPackageOrSignature) {
    // Copies, as the package is shared by the whole suite. XOR with a non-zero value is sure to
    // change the byte, whatever it held.
    Bytes changed = package;
    changed[54'321] ^= 0x01;
    Bytes longer = package;
    longer.push_back(0);
    const auto altered_comment = edit_line(prehashed, 2, [](std::string line) { return line + "\tadmin:1"; });
    const auto altered_global = edit_line(prehashed, 3, edit_bytes([](Bytes& b) { b[10] ^= 0x40; }));
    // The decoded line holds two algorithm bytes, an eight-byte key id and then the signature, so
    // byte 20 lies within the signature and the id still matches.
    const auto altered_signature = edit_line(legacy, 1, edit_bytes([](Bytes& b) { b[20] ^= 0x01; }));
    // A legacy signature relabelled as pre-hashed no longer matches what it signed.
    const auto relabelled = edit_line(legacy, 1, edit_bytes([](Bytes& b) { b[1] = 'D'; }));

    struct Case {
        const char* name;
        // A reference, so that the rows do not copy 100,000 bytes apiece; the packages outlive the
        // table.
        const Bytes& bytes;
        std::string signature;
        std::string expected;
    };
    const Case cases[] = {
        {"one bit of the package, pre-hashed", changed, prehashed, kFailed},
        {"one bit of the package, plain", changed, legacy, kFailed},
        {"a byte more, pre-hashed", longer, prehashed, kFailed},
        {"trusted comment edited", package, altered_comment, kFailed},
        {"global signature edited", package, altered_global, kFailed},
        {"signature edited", package, altered_signature, kFailed},
        {"mode byte switched", package, relabelled, kFailed},
        {"another key, even though it verifies with that key", package, other_key, kDifferentKey},
    };
    for (const auto& c : cases) EXPECT_EQ(text(check(c.bytes, c.signature)), c.expected) << c.name;
    // The same signature passes with its own key, which shows that the refusal in the table was
    // due to the key and not to a bad signature.
    EXPECT_EQ(text(check(package, other_key, "1.8.0", false, other.pubkey)), "ok");
}

TEST_F(Signatures, VersionBinding) {
    struct Case {
        const char* name;
        std::string signature;
        std::string announced;
        bool require;
        std::string expected;
    };
    // A leading v in the signed version is ignored. Build metadata counts although SemVer
    // precedence disregards it, so 1.8.0 does not cover 1.8.0+2. Text that is no version is
    // compared byte for byte, and "nightly" matches just "nightly". A signature without the field
    // passes unless the version is required.
    const Case cases[] = {
        {"same version", prehashed, "1.8.0", false, "ok"},
        {"signed with a v", v_prefixed, "1.8.0", false, "ok"},
        {"announced differs", other_version, "1.8.0", false, mismatch("1.8.1", "1.8.0")},
        {"build metadata counts", prehashed, "1.8.0+2", false, mismatch("1.8.0", "1.8.0+2")},
        {"pre-release counts", prehashed, "1.8.0-rc.1", false, mismatch("1.8.0", "1.8.0-rc.1")},
        {"not a version: byte equality", not_semver, "nightly", false, "ok"},
        {"not a version: differs", not_semver, "1.8.0", false, mismatch("nightly", "1.8.0")},
        {"no version field", no_version, "1.8.0", false, "ok"},
        {"no version field but required", no_version, "1.8.0", true,
         "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
         "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."},
        {"version field and required", prehashed, "1.8.0", true, "ok"},
    };
    // The signatures here are all genuine for this package, so a refusal can come from the version
    // rule alone.
    for (const auto& c : cases)
        EXPECT_EQ(text(check(package, c.signature, c.announced, c.require)), c.expected) << c.name;
}

TEST_F(Signatures, MalformedSignatureText) {
    // Valid base64 around bytes that can never occur in UTF-8, so decoding succeeds and the text
    // check has to catch it.
    const std::string not_utf8 = base64_encode(std::string("untrusted comment: \xff\xfe\n"));
    struct Case {
        const char* name;
        std::string signature;
        std::string expected;
    };
    // The first two expectations are taken from base64_decode itself, because its error must be
    // passed on unchanged. The algorithm bytes differ in effect: a wrong first byte makes the line
    // invalid, a wrong second one means an unsupported algorithm. A global signature has 64 bytes,
    // so 63 is one too few.
    const Case cases[] = {
        {"raw file instead of its base64", raw_file, base64_decode(raw_file).error().message},
        {"bad padding", prehashed.substr(0, prehashed.size() - 1),
         base64_decode(prehashed.substr(0, prehashed.size() - 1)).error().message},
        {"only the comment line", drop_lines_from(prehashed, 1), kInvalidEncoding},
        {"no global signature", drop_lines_from(prehashed, 3), kInvalidEncoding},
        {"short signature line", edit_line(prehashed, 1, edit_bytes([](Bytes& b) { b.pop_back(); })),
         kInvalidEncoding},
        {"signature line not base64", edit_line(prehashed, 1, [](std::string) { return std::string("!!"); }),
         kInvalidEncoding},
        {"first algorithm byte", edit_line(prehashed, 1, edit_bytes([](Bytes& b) { b[0] = 'F'; })),
         kInvalidEncoding},
        {"second algorithm byte", edit_line(prehashed, 1, edit_bytes([](Bytes& b) { b[1] = 'X'; })),
         kUnsupported},
        {"trusted comment prefix", edit_line(prehashed, 2, [](std::string l) { return l.substr(1); }),
         kInvalidEncoding},
        {"short global signature", edit_line(prehashed, 3, edit_bytes([](Bytes& b) { b.resize(63); })),
         kInvalidEncoding},
    };
    for (const auto& c : cases) EXPECT_EQ(text(check(package, c.signature)), c.expected) << c.name;

    // The message has to quote the whole base64 text as it was given. The rest of the wording is
    // left open, apart from a mention of base64.
    const std::string utf8_error = text(check(package, not_utf8));
    EXPECT_TRUE(utf8_error.starts_with("The signature " + not_utf8 + " ")) << utf8_error;
    EXPECT_NE(utf8_error.find("base64"), std::string::npos);
}

TEST_F(Signatures, MalformedPublicKey) {
    struct Case {
        const char* name;
        std::string pubkey;
        std::string expected;
    };
    // The key line is laid out like the signature line: algorithm in bytes 0 and 1, key id in 2 to
    // 9, then the key. Byte 2 therefore changes the id and is caught by comparing ids, while byte
    // 20 leaves the id alone and is caught when the signature is checked.
    const Case cases[] = {
        {"not base64", "not base64!", base64_decode("not base64!").error().message},
        {"comment line only", drop_lines_from(key.pubkey, 1), kInvalidEncoding},
        {"short key line", edit_line(key.pubkey, 1, edit_bytes([](Bytes& b) { b.pop_back(); })),
         kInvalidEncoding},
        {"first algorithm byte", edit_line(key.pubkey, 1, edit_bytes([](Bytes& b) { b[0] = 'e'; })),
         kInvalidEncoding},
        {"second algorithm byte", edit_line(key.pubkey, 1, edit_bytes([](Bytes& b) { b[1] = 'x'; })),
         kUnsupported},
        {"another key id", edit_line(key.pubkey, 1, edit_bytes([](Bytes& b) { b[2] ^= 1; })), kDifferentKey},
        {"another key under the same id", edit_line(key.pubkey, 1, edit_bytes([](Bytes& b) { b[20] ^= 1; })),
         kFailed},
    };
    // The package and signature are the good ones from the set-up, so the public key is the one
    // thing that varies.
    for (const auto& c : cases)
        EXPECT_EQ(text(check(package, prehashed, "1.8.0", false, c.pubkey)), c.expected) << c.name;
}

}  // namespace
}  // namespace tamo::update
