/*
 * Turns a Windows error code into an Error that carries the system's text for it.
 */
#include "platform/win32/win32_error.hpp"

#include <windows.h>

#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"
#include "registry/registry.hpp"

namespace tamo::platform::win32 {

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer to its own buffer, hence the cast;
    // IGNORE_INSERTS leaves placeholders as they are, since no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemory owner(buffer);
    if (length == 0 || buffer == nullptr) return "Unknown error";
    std::wstring_view text(buffer, length);
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'\t')) {
        text.remove_suffix(1);
    }
    return narrow(text);
}

Error os_error(std::uint32_t code) {
    return registry::os_error(system_message(code), code);
}

Error last_os_error() {
    // The code is read before the message lookup, whose own calls could overwrite it.
    return os_error(GetLastError());
}

}  // namespace tamo::platform::win32
