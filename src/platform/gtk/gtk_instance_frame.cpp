/*
 * Builds and reads the eight-byte header that goes before a message: encode_frame checks both
 * limits, then writes tag, length and payload, and decode_frame_header takes the same two numbers
 * back out.
 */
#include "platform/gtk/gtk_instance_frame.hpp"

namespace tamo::platform::gtk {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xffu);
}

std::uint32_t get_u32(std::string_view in) {
    std::uint32_t v = 0;
    // Goes through unsigned char, since a negative char would spread ones over the higher bytes.
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return v;
}

}  // namespace

Result<std::string> encode_frame(unsigned long tag, std::string_view message) {
    // Checked before the cast below, which would drop the higher bits.
    if (tag > 0xffffffffUL) return fail("hand-over tag out of range: " + std::to_string(tag));
    if (message.size() > kMaxMessageSize)
        return fail("hand-over message too large: " + std::to_string(message.size()));
    std::string out;
    out.reserve(kFrameHeaderSize + message.size());
    put_u32(out, static_cast<std::uint32_t>(tag));
    put_u32(out, static_cast<std::uint32_t>(message.size()));
    out += message;
    return out;
}

FrameHeader decode_frame_header(std::string_view header) {
    return FrameHeader{get_u32(header.substr(0, 4)), get_u32(header.substr(4, 4))};
}

}  // namespace tamo::platform::gtk
