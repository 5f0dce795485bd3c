#pragma once
// Which user a process runs as, compared with our own: the later start asks
// this of the process behind the hand-over window before it sends anything.
#include <windows.h>

#include "base/result.hpp"

namespace tamo::platform::win32 {

// True when the process runs as the same user (the token's user SID) as
// this one; an error when either token cannot be read, for example a
// process we may not query.
Result<bool> runs_as_current_user(DWORD process_id);

}  // namespace tamo::platform::win32
