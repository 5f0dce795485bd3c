/*
 * Makes the random key for page invocations and compares a received key with the expected one; a
 * failing random source comes back as an error result, not an exception.
 */
#include "framework/invoke_key.hpp"

#include <cstdint>
#include <exception>
#include <random>

#include "base/base64.hpp"

namespace tamo::fw {

Result<std::string> generate_invoke_key() {
    Bytes bytes(16);
    try {
        // libstdc++ draws this from getrandom / the OS generator; it never
        // falls back to a pseudo-random engine.
        std::random_device device;
        // Each 32-bit word fills four bytes, lowest first: 0x04030201 gives 01 02 03 04. The
        // buffer length must stay a multiple of four, or the inner loop writes past its end.
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const std::uint32_t word = device();
            for (std::size_t j = 0; j < 4; ++j) {
                bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
            }
        }
    } catch (const std::exception& e) {
        return fail(std::string("no system random source: ") + e.what());
    }
    return z85_encode(bytes);
}

bool same_key(std::string_view expected, std::string_view received) {
    // The loop indexes both views with one counter, so the lengths must match first.
    if (expected.size() != received.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        diff = static_cast<unsigned char>(
            diff | (static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(received[i])));
    }
    return diff == 0;
}

}  // namespace tamo::fw
