// A later start's hand-over message as the running instance receives it, and
// the command-line rule on what it carries. A decoded command line must
// survive being sent on again unchanged. A message without any "|" carries
// no command line at all, which the format cannot send (a sender always has
// its program path), so that one case is left out. The activation token
// travels on with it, and only a valid one is ever read.
#include <array>
#include <string>

#include "deeplink/command_line.hpp"
#include "deeplink/handover_payload.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto decoded = tamo::deeplink::decode_handover(tamo::fuzz::text(data, size));
    static const std::array<std::string, 1> schemes{"tamo"};
    (void)tamo::deeplink::address_from_command_line(decoded.args, schemes);
    if (!decoded.activation_token.empty() &&
        !tamo::deeplink::valid_activation_token(decoded.activation_token)) {
        tamo::fuzz::broken("an invalid activation token was read", decoded.activation_token);
    }
    if (decoded.args.empty()) return 0;
    const std::string sent_on =
        tamo::deeplink::encode_handover(decoded.working_directory, decoded.args, decoded.activation_token);
    if (tamo::deeplink::decode_handover(sent_on) != decoded) {
        tamo::fuzz::broken("a decoded hand-over changes when sent on", sent_on);
    }
    return 0;
}
