#pragma once
// Failed system calls as error values: the system's text for the code, then
// " (os error N)", the same form the Windows side reports.
#include <string>

#include "base/result.hpp"

namespace tamo::platform::gtk {

std::string os_error_text(int code);

inline std::unexpected<Error> fail_os(int code) {
    return fail(os_error_text(code));
}

}  // namespace tamo::platform::gtk
