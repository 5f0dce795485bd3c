/*
 * Checks a package file against a signature, a public key and a version, using the update code's
 * own verifier. The signature decides how the file is read: a pre-hashed one lets it stream
 * through in blocks, a plain one needs it whole in memory. Files that cannot be read end as bad
 * usage (2), while the verifier's verdict gives 0 or 1.
 */
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "args.hpp"
#include "commands.hpp"
#include "update/signature.hpp"
#include "update_context.hpp"

namespace tamo::tool {
namespace {

// Lets File close the handle on every return path. unique_ptr does not call it for a null pointer,
// so a failed fopen needs no case here.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A pre-hashed signature: the file goes through the digest block by block.
Result<Status> verify_streamed(std::FILE* file, update::PackageVerifier& verifier) {
    // One block of 1 MiB (1 << 20 = 1,048,576 bytes), so memory use does not grow with the
    // package.
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    while (true) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        verifier.update(std::span<const std::uint8_t>(block.data(), got));
        // A short read means the end or an error, told apart by ferror below. A file of exactly 1
        // MiB gives one full block, then a read of 0 bytes that ends the loop.
        if (got < block.size()) break;
    }
    if (std::ferror(file)) return fail("cannot read the package");
    return verifier.finish();
}

// A plain signature covers the bytes themselves: the whole file in one
// buffer, left uninitialised before the read.
Result<Status> verify_whole(std::FILE* file, std::uintmax_t size, update::PackageVerifier& verifier) {
    const auto length = static_cast<std::size_t>(size);
    // An empty file gets a one-byte buffer, while the span handed on still has length 0.
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length == 0 ? 1 : length);
    // A file that has shrunk since its size was taken fails here, so uninitialised bytes never
    // reach the verifier.
    if (std::fread(bytes.get(), 1, length, file) != length) return fail("cannot read the package");
    return verifier.finish(std::span<const std::uint8_t>(bytes.get(), length));
}

}  // namespace

// Prints "ok" (exit 0) or the verification's error text (exit 1).
int cmd_verify(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool verify --package FILE --signature FILE --pubkey FILE --version V "
        "[--require-signed-version]";
    auto args = parse_args(argv, {"package", "signature", "pubkey", "version"}, {"require-signed-version"});
    if (!args) return usage_error(args.error().message, kUsage);
    const auto package_file = args->get("package");
    const auto signature_file = args->get("signature");
    const auto pubkey_file = args->get("pubkey");
    const auto version = args->get("version");
    if (!package_file || !signature_file || !pubkey_file || !version) {
        return usage_error("--package, --signature, --pubkey and --version are needed", kUsage);
    }

    auto signature = read_text_file(*signature_file);
    if (!signature) return usage_error(signature.error().message, kUsage);
    auto pubkey = read_text_file(*pubkey_file);
    if (!pubkey) return usage_error(pubkey.error().message, kUsage);
    std::error_code error;
    // This overload reports failure through `error` and does not throw. `size` means nothing until
    // `error` has been tested, which happens together with the open below.
    const auto size = std::filesystem::file_size(*package_file, error);
    File file(std::fopen(package_file->c_str(), "rb"));
    if (error || !file) return usage_error("cannot read " + *package_file, kUsage);

    auto verifier = update::PackageVerifier::prepare(
        update::SignatureCheck{*signature, *pubkey, *version, args->has("require-signed-version")});
    // A refusal at this stage ends the command before any package byte is read.
    if (!verifier) {
        std::cout << verifier.error().message << "\n";
        return 1;
    }
    auto verified = verifier->prehashed() ? verify_streamed(file.get(), *verifier)
                                          : verify_whole(file.get(), size, *verifier);
    // Two layers: the outer result fails when the file could not be read, and the inner status,
    // tested below as *verified, is the verdict on the signature.
    if (!verified) return usage_error(verified.error().message, kUsage);
    std::cout << (*verified ? std::string("ok") : verified->error().message) << "\n";
    return *verified ? 0 : 1;
}

}  // namespace tamo::tool
