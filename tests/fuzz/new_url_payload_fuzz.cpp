// The deep-link listener's event payload (JSON text from the event bus,
// which the page can also emit to).
#include "deeplink/deep_link_state.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto urls = tamo::deeplink::decode_new_url_payload(tamo::fuzz::text(data, size))) {
        for (const auto& url : *urls) (void)url.href();
    }
    return 0;
}
