#include "platform/win32/win32_dll_search.hpp"

#include <windows.h>

#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {

Status restrict_dll_search() {
    // Every system the WebView2 runtime supports has this call (Windows 8 on,
    // and 7 with its 2011 loader update), so it is linked, not looked up.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR)) {
        return std::unexpected(last_os_error());
    }
    return {};
}

}  // namespace tamo::platform::win32
