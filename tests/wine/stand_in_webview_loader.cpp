// Stands in for Microsoft's WebView2Loader.dll with the one entry point the
// runtime check calls. It answers with a version, as the loader does when a
// runtime is installed, unless TAMO_STAND_IN_LOADER is "fail": then with the
// loader's answer when there is none. It refuses a browser folder: the
// shell must let the loader find an installed runtime itself.
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <cwchar>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    if (version == nullptr) return E_POINTER;
    *version = nullptr;
    if (browser_folder != nullptr) return E_INVALIDARG;
    wchar_t mode[16] = {};
    if (GetEnvironmentVariableW(L"TAMO_STAND_IN_LOADER", mode, 16) != 0 && std::wcscmp(mode, L"fail") == 0) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    static constexpr wchar_t kVersion[] = L"143.0.3650.58";
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(kVersion)));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, kVersion, sizeof(kVersion));
    *version = copy;
    return S_OK;
}
