#pragma once
// The message a later start sends to the running instance: its working
// directory and command line as "cwd|arg0|arg1|...\0" in UTF-8. Nothing is
// escaped, so a "|" inside an argument splits it in two on the receiving side;
// the format is shared with other versions of the shell and stays as it is.
//
// Later fields follow the NUL, each "name=value\0", where every reader
// before them stopped reading: an older running instance ignores them, and
// a reader ignores the names it does not know. The one field so far is the
// later start's activation token ("activation-token"): the desktop's proof
// that the user asked for this start, which the running instance needs to
// bring its window forward on compositors that refuse to raise a window
// without one (Wayland's xdg-activation, X11's startup notification).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamo::deeplink {

struct Handover {
    std::string working_directory{};
    std::vector<std::string> args{};
    // Empty when the start had none, or the field was not a token.
    std::string activation_token{};

    friend bool operator==(const Handover&, const Handover&) = default;
};

// Marks a WM_COPYDATA message (or socket message) as a hand-over.
inline constexpr unsigned long kHandoverTag = 1542;

// A token is at most this long and only printable ASCII without spaces
// (what X11 startup ids and Wayland's tokens are); anything else is not
// sent, and not taken when received.
inline constexpr std::size_t kMaxActivationToken = 512;
bool valid_activation_token(std::string_view token);

// The payload bytes: the command line ending with one NUL, then the token's
// field when `activation_token` is a valid token.
std::string encode_handover(std::string_view working_directory, std::span<const std::string> args,
                            std::string_view activation_token = {});

// Reads `message` (exactly the bytes the sender stated) up to its first NUL,
// or to its end when it has none, for the command line; never past it.
// Invalid UTF-8 becomes U+FFFD. The fields after the NUL give the token.
Handover decode_handover(std::string_view message);

}  // namespace tamo::deeplink
