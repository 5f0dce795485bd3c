#include "deeplink/handover_payload.hpp"

#include "base/utf8.hpp"

namespace tamo::deeplink {

std::string encode_handover(std::string_view working_directory, std::span<const std::string> args) {
    std::string out(working_directory);
    out += '|';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i != 0) out += '|';
        out += args[i];
    }
    out += '\0';
    return out;
}

Handover decode_handover(std::string_view message) {
    const auto nul = message.find('\0');
    const std::string text = utf8_lossy(message.substr(0, nul));

    Handover h;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const auto bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first) {
            h.working_directory = std::move(piece);
            first = false;
        } else {
            h.args.push_back(std::move(piece));
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return h;
}

}  // namespace tamo::deeplink
