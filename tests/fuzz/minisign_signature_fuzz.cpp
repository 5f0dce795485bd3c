// The minisign signature reader (a release's package signature) and the
// trusted comment's version binding; the input is the signature file's text.
#include "fuzz_input.hpp"
#include "minisign_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamo::fuzz::check_signature(std::string(tamo::fuzz::kMinisignKey),
                                tamo::base64_encode(tamo::fuzz::text(data, size)));
    return 0;
}
