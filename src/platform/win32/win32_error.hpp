#pragma once
// Failed system calls as error values: the system's own message for the
// code, in UTF-8, followed by " (os error N)".
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace tamo::platform::win32 {

// FormatMessageW's text for `code` without its trailing line break and
// spaces; "Unknown error" when the system has none.
std::string system_message(std::uint32_t code);

// "<system message> (os error <code>)".
Error os_error(std::uint32_t code);

// The same for GetLastError() of the call that just failed.
Error last_os_error();

}  // namespace tamo::platform::win32
