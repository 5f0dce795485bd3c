#pragma once
// What the stand-in toast classes (stand_in_toasts.cpp, a DLL that Wine's
// combase activates for the three classes the notifier uses) and the test
// driving them agree on.
#include <windows.h>

namespace tamo::platform::win32::testing {

// The file every toast shown is appended to, as three parts: the
// application identity, the length in bytes of the toast document, then the
// document, each followed by a line feed (both in UTF-8).
inline constexpr wchar_t kStandInToastRecordVariable[] = L"TAMO_STAND_IN_TOAST_RECORD";

// One step to fail, by name (see stand_in_toasts.cpp); unset: none.
inline constexpr wchar_t kStandInToastFailVariable[] = L"TAMO_STAND_IN_TOAST_FAIL";

// What a failing step returns, so that the test can tell it came through.
inline constexpr HRESULT kStandInToastFailure = static_cast<HRESULT>(0x80040A51);

inline constexpr wchar_t kStandInToastsDll[] = L"tamo_stand_in_toasts.dll";

}  // namespace tamo::platform::win32::testing
