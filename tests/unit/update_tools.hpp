#pragma once
// Test-time helpers that run real tools: minisign for signing fixtures (no
// key is ever committed), and a fresh work folder in the build tree.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/base64.hpp"

namespace tamo::update::testing {

// A fresh, empty folder below the build tree for this process.
std::filesystem::path work_folder(std::string_view name);

// Runs a shell command; the test fails (not skips) when it does not exit 0.
void run_or_fail(const std::string& command);

std::string shell_quote(std::string_view text);
Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

struct MinisignKey {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    std::string pubkey;  // base64 of the public-key file, as the settings carry it
};

// `minisign -G` without a password.
MinisignKey minisign_keypair(const std::filesystem::path& folder, std::string_view name);

// `minisign -S` (pre-hashed) or `-S -l` (legacy, plain), with that trusted
// comment; gives the signature file's base64, as a release carries it.
std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, bool legacy = false);

}  // namespace tamo::update::testing
