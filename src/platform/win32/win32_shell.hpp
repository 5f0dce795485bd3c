#pragma once
// The shell's process entry on Windows: the Win32 platform and the Windows
// OS services, handed to the portable assembly. The entry point chooses what
// fills the window.
#include "platform/win32/win32_content.hpp"

namespace tamo::platform::win32 {

// Returns the process's exit status.
int shell_main(ContentFactory make_content);

}  // namespace tamo::platform::win32
