/*
 * Packs a working directory, arguments and an optional activation token into one byte string, and
 * unpacks it again. Decoding splits the text before the first NUL at each bar, then walks the
 * fields after it. Both directions apply the same token check.
 */
#include "deeplink/handover_payload.hpp"

#include "base/utf8.hpp"

namespace tamo::deeplink {
namespace {

constexpr std::string_view kTokenField = "activation-token=";

}  // namespace

bool valid_activation_token(std::string_view token) {
    if (token.empty() || token.size() > kMaxActivationToken) return false;
    for (const char c : token) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7E where it is not.
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

std::string encode_handover(std::string_view working_directory, std::span<const std::string> args,
                            std::string_view activation_token) {
    std::string out(working_directory);
    // Written even when there are no arguments, so "cwd|" reads back as one empty argument.
    out += '|';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i != 0) out += '|';
        out += args[i];
    }
    out += '\0';
    if (valid_activation_token(activation_token)) {
        out += kTokenField;
        out += activation_token;
        out += '\0';
    }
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
        // "/home|app||x" gives the directory "/home" and the arguments "app", "" and "x"; empty
        // pieces are kept so later arguments hold their positions. An empty message gives an empty
        // directory and no arguments.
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

    // The fields after the command line; older senders put nothing there
    // but a second NUL.
    if (nul == std::string_view::npos) return h;
    std::string_view rest = message.substr(nul + 1);
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view field = rest.substr(0, end);
        if (field.starts_with(kTokenField)) {
            const std::string_view value = field.substr(kTokenField.size());
            // A field that is not a token leaves the start without one,
            // even after a valid one: the last field stated decides.
            h.activation_token = valid_activation_token(value) ? std::string(value) : std::string();
        }
        // The last field may lack its closing NUL; it has been read by now.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return h;
}

}  // namespace tamo::deeplink
