#pragma once
// Start-menu shortcuts. Windows shows a program's toasts only when a shortcut
// in the Start menu carries the same application identity (AppUserModelID)
// as the notifier the program asks for, so the installer has one written
// with that identity stamped on it; NSIS itself cannot set the property.
#include <string>

#include "base/result.hpp"

namespace tamo::platform::win32 {

struct ShortcutFacts {
    std::wstring target;
    std::wstring app_id;  // empty when the shortcut carries none
};

// Writes (or replaces) the shortcut file `link` that starts `target` and
// carries `app_id`. The calling thread must have COM initialised.
Status write_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& app_id);

// What a shortcut file says. The calling thread must have COM initialised.
Result<ShortcutFacts> read_shortcut(const std::wstring& link);

}  // namespace tamo::platform::win32
