// A later start's hand-over message as the running instance receives it.
// What it decodes to must survive being sent on again unchanged.
#include "deeplink/handover_payload.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = tamo::deeplink::decode_handover(tamo::fuzz::text(data, size));
    const std::string sent_on = tamo::deeplink::encode_handover(decoded.working_directory, decoded.args);
    if (tamo::deeplink::decode_handover(sent_on) != decoded) {
        tamo::fuzz::broken("a decoded hand-over changes when sent on", sent_on);
    }
    return 0;
}
