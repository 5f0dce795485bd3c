/*
 * Works on the endpoint as text: the version is encoded once, each placeholder is replaced over
 * the whole text in two passes, percent-encoded braces first and literal ones second, and only the
 * finished text is parsed back into a Url.
 */
#include "update/check_address.hpp"

namespace tamo::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted value, so a value that itself contains `from` is not
        // replaced again and the loop ends.
        pos += to.size();
    }
}

}  // namespace

std::string encode_version(std::string_view version) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : version) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == '+' || byte > 0x7F) {
            // Two hex digits per byte, high half first: the "+" (0x2B) in "1.2.0+5" gives
            // "1.2.0%2B5".
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

Result<Url> check_address(const Url& endpoint, std::string_view version, const Target& target) {
    const std::string encoded = encode_version(version);
    // A target without a bundle type still fills its placeholder.
    const std::string bundle = target.bundle.value_or("unknown");
    std::string text = endpoint.href();
    for (const char* open_close : {"%7B%7B|%7D%7D", "{{|}}"}) {
        const std::string_view pair(open_close);
        const auto bar = pair.find('|');
        const std::string open(pair.substr(0, bar));
        const std::string close(pair.substr(bar + 1));
        replace_all(text, open + "current_version" + close, encoded);
        replace_all(text, open + "target" + close, target.os);
        replace_all(text, open + "arch" + close, target.arch);
        replace_all(text, open + "bundle_type" + close, bundle);
    }
    return Url::parse(text);
}

}  // namespace tamo::update
