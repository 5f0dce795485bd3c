#pragma once
// The shell's process entry on Windows: the Win32 platform and the Windows
// OS services, handed to the portable assembly. The entry point makes what
// fills the window: the web view where the runtime is present.
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_webview.hpp"

namespace tamo::platform::win32 {

// A ContentFactory that also receives what the shell's configuration says
// about web views.
using ShellContentFactory = std::function<Result<std::unique_ptr<WindowContent>>(
    HWND window, const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts,
    fw::WebviewHost& host, const WebviewOptions& options)>;

// Does not return: the process ends with the loop's exit code (app::run).
int shell_main(ShellContentFactory make_content);

}  // namespace tamo::platform::win32
