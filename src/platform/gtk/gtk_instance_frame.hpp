#pragma once
// The wire format of a hand-over on the instance socket. The running
// instance greets every connection of its own user with one byte; the later
// start then sends the tag and the payload length (each 32-bit little
// endian) and exactly that many payload bytes; the running instance answers
// one ack byte once the message has been handled. One message per
// connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tamo::platform::gtk {

inline constexpr std::size_t kFrameHeaderSize = 8;
// Far above any command line; a bigger length is dropped unread.
inline constexpr std::uint32_t kMaxMessageSize = 1u << 20;
inline constexpr unsigned char kGreetingByte = 'T';
inline constexpr unsigned char kAckByte = 1;

struct FrameHeader {
    std::uint32_t tag = 0;
    std::uint32_t length = 0;

    friend bool operator==(const FrameHeader&, const FrameHeader&) = default;
};

// Header and payload. Fails for a tag above 32 bits or a payload above
// kMaxMessageSize.
Result<std::string> encode_frame(unsigned long tag, std::string_view message);

// `header` holds kFrameHeaderSize bytes.
FrameHeader decode_frame_header(std::string_view header);

}  // namespace tamo::platform::gtk
