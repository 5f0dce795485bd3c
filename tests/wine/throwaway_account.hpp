#pragma once
// Tests that rewrite the user's and the machine's registry run only inside
// Wine's private test prefix, or where TAMO_ALLOW_REGISTRY_TESTS says the
// account is a throwaway one.
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace tamo::platform::win32::testing {

inline void require_throwaway_account() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool inside_wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!inside_wine && std::getenv("TAMO_ALLOW_REGISTRY_TESTS") == nullptr) {
        throw std::runtime_error("not under Wine: set TAMO_ALLOW_REGISTRY_TESTS in a throwaway account");
    }
}

}  // namespace tamo::platform::win32::testing
