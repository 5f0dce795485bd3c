// A message the page posts through the web view's message channel.
#include "framework/ipc_channel.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tamo::fw::decode_channel_message(tamo::fuzz::text(data, size));
    return 0;
}
