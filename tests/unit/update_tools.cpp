#include "update_tools.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tamo::update::testing {

std::filesystem::path work_folder(std::string_view name) {
    const auto folder = std::filesystem::path(TAMO_UPDATE_TEST_WORK_DIR) /
                        (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void run_or_fail(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status != 0) {
        ADD_FAILURE() << "command failed (" << status << "): " << command;
        throw std::runtime_error("fixture command failed");
    }
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MinisignKey minisign_keypair(const std::filesystem::path& folder, std::string_view name) {
    MinisignKey key;
    key.public_file = folder / (std::string(name) + ".pub");
    key.secret_file = folder / (std::string(name) + ".key");
    run_or_fail(std::string(TAMO_MINISIGN) + " -G -f -W -p " + shell_quote(key.public_file.string()) +
                " -s " + shell_quote(key.secret_file.string()) + " >/dev/null");
    key.pubkey = base64_encode(read_bytes(key.public_file));
    return key;
}

std::string minisign_sign(const MinisignKey& key, const std::filesystem::path& file,
                          std::string_view trusted_comment, bool legacy) {
    const auto signature = std::filesystem::path(file.string() + ".minisig");
    run_or_fail(std::string(TAMO_MINISIGN) + " -S " + (legacy ? "-l " : "") + "-s " +
                shell_quote(key.secret_file.string()) + " -m " + shell_quote(file.string()) + " -x " +
                shell_quote(signature.string()) + " -t " + shell_quote(trusted_comment) + " >/dev/null");
    return base64_encode(read_bytes(signature));
}

}  // namespace tamo::update::testing
