#pragma once

// Files handed over as CF_HDROP, the way the desktop's drag source does: a
// DROPFILES header, then each wide path with its NUL, then one more NUL, in
// movable global memory the receiver frees. Shared by the test fakes and the
// stand-in web view runtime.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace tamo::platform::win32::testing {

inline HRESULT put_hdrop(const std::vector<std::wstring>& paths, STGMEDIUM* medium) {
    std::wstring list;
    for (const auto& path : paths) list += path + L'\0';
    list += L'\0';
    // An empty list is two NULs, as the desktop writes it: DragQueryFileW
    // steps over the first before it looks for the end, and would read past
    // a lone one into whatever the allocation holds after it.
    if (paths.empty()) list += L'\0';
    HGLOBAL memory =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    if (memory == nullptr) return E_OUTOFMEMORY;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

}  // namespace tamo::platform::win32::testing
