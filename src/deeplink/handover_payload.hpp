#pragma once
// The message a later start sends to the running instance: its working
// directory and command line as "cwd|arg0|arg1|...\0" in UTF-8. Nothing is
// escaped, so a "|" inside an argument splits it in two on the receiving side;
// the format is shared with other versions of the shell and stays as it is.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::deeplink {

struct Handover {
    std::string working_directory;
    std::vector<std::string> args;

    friend bool operator==(const Handover&, const Handover&) = default;
};

// Marks a WM_COPYDATA message (or socket message) as a hand-over.
inline constexpr unsigned long kHandoverTag = 1542;

// The payload bytes, ending with one NUL.
std::string encode_handover(std::string_view working_directory, std::span<const std::string> args);

// Reads `message` (exactly the bytes the sender stated) up to its first NUL,
// or to its end when it has none; never past it. Invalid UTF-8 becomes U+FFFD.
Handover decode_handover(std::string_view message);

}  // namespace tamo::deeplink
