#include "platform/win32/win32_webview_runtime.hpp"

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {

Result<LoadedModule> load_webview_loader() {
    HMODULE module = LoadLibraryExW(kWebViewLoaderName, nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return std::unexpected(last_os_error());
    return LoadedModule(module);
}

bool webview_runtime_present() {
    const auto loader = load_webview_loader();
    if (!loader) return false;
    const auto get_version = wv2::loader_function<wv2::GetAvailableCoreWebView2BrowserVersionStringFunction>(
        GetProcAddress(loader->get(), wv2::kGetAvailableCoreWebView2BrowserVersionString));
    if (get_version == nullptr) return false;
    CoString version;
    // No browser folder: the loader looks for an installed runtime itself.
    return SUCCEEDED(get_version(nullptr, version.put()));
}

}  // namespace tamo::platform::win32
