#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "args.hpp"
#include "commands.hpp"
#include "update/signature.hpp"
#include "update_context.hpp"

namespace tamo::tool {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file in one buffer, left uninitialised before the read so that a
// large package costs one pass.
Result<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> read_package(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (error || !file) return fail("cannot read " + path);
    const auto length = static_cast<std::size_t>(size);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length == 0 ? 1 : length);
    if (std::fread(bytes.get(), 1, length, file.get()) != length) return fail("cannot read " + path);
    return std::pair{std::move(bytes), length};
}

}  // namespace

// Prints "ok" (exit 0) or the verification's error text (exit 1).
int cmd_verify(const Argv& argv) {
    constexpr const char* kUsage =
        "tamo-tool verify --package FILE --signature FILE --pubkey FILE --version V [--require-signed-version]";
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
    auto package = read_package(*package_file);
    if (!package) return usage_error(package.error().message, kUsage);

    const auto verified = update::verify_update_signature(
        std::span<const std::uint8_t>(package->first.get(), package->second),
        update::SignatureCheck{*signature, *pubkey, *version, args->has("require-signed-version")});
    std::cout << (verified ? std::string("ok") : verified.error().message) << "\n";
    return verified ? 0 : 1;
}

}  // namespace tamo::tool
