#include "platform/win32/win32_text.hpp"

#include "base/utf16.hpp"

namespace tamo::platform::win32 {

// wchar_t is a UTF-16 code unit on Windows; the shared converters work on
// char16_t, so the units are copied across.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring widen(std::string_view utf8) {
    const std::u16string u16 = utf8_to_utf16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

std::string narrow(std::wstring_view utf16) {
    const std::u16string u16(utf16.begin(), utf16.end());
    return utf16_to_utf8(u16);
}

}  // namespace tamo::platform::win32
