#include "platform/win32/win32_webview_runtime.hpp"

#include <objbase.h>

#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {
namespace {

// The loader's export, as Microsoft documents it:
// HRESULT GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
//                                                      LPWSTR* versionInfo)
// The version string is the caller's, to free with CoTaskMemFree.
using GetAvailableVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

}  // namespace

Result<LoadedModule> load_webview_loader() {
    HMODULE module = LoadLibraryExW(kWebViewLoaderName, nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return std::unexpected(last_os_error());
    return LoadedModule(module);
}

bool webview_runtime_present() {
    const auto loader = load_webview_loader();
    if (!loader) return false;
    const FARPROC entry = GetProcAddress(loader->get(), "GetAvailableCoreWebView2BrowserVersionString");
    if (entry == nullptr) return false;
    // Through void(*)(): the one function pointer type GCC lets any other be
    // cast from without a warning.
    const auto get_version = reinterpret_cast<GetAvailableVersion>(reinterpret_cast<void (*)()>(entry));
    LPWSTR version = nullptr;
    // No browser folder: the loader looks for an installed runtime itself.
    const HRESULT result = get_version(nullptr, &version);
    CoTaskMemFree(version);
    return SUCCEEDED(result);
}

}  // namespace tamo::platform::win32
