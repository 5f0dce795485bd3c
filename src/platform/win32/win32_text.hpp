#pragma once
// UTF-8 (everything above the backend) <-> UTF-16 (every wide Windows call).
#include <string>
#include <string_view>

namespace tamo::platform::win32 {

// Invalid input becomes U+FFFD; nothing fails.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace tamo::platform::win32
