// The minisign public-key reader (the update settings' trusted key); the
// input is the key file's text.
#include "fuzz_input.hpp"
#include "minisign_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamo::fuzz::check_signature(tamo::base64_encode(tamo::fuzz::text(data, size)),
                                std::string(tamo::fuzz::kMinisignSignature));
    return 0;
}
