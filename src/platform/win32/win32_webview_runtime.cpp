#include "platform/win32/win32_webview_runtime.hpp"

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {
namespace {

// The loader of the last check that found a runtime. UI thread only.
LoadedModule& kept_loader() {
    static LoadedModule loader;
    return loader;
}

}  // namespace

Result<LoadedModule> load_webview_loader() {
    HMODULE module = LoadLibraryExW(kWebViewLoaderName, nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return std::unexpected(last_os_error());
    return LoadedModule(module);
}

bool webview_runtime_present() {
    auto loader = load_webview_loader();
    if (!loader) return false;
    const auto get_version = wv2::loader_function<wv2::GetAvailableCoreWebView2BrowserVersionStringFunction>(
        GetProcAddress(loader->get(), wv2::kGetAvailableCoreWebView2BrowserVersionString));
    if (get_version == nullptr) return false;
    CoString version;
    // No browser folder: the loader looks for an installed runtime itself.
    if (FAILED(get_version(nullptr, version.put()))) return false;
    kept_loader() = std::move(*loader);
    return true;
}

Result<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction> environment_entry() {
    const LoadedModule& loader = kept_loader();
    if (!loader) return fail("no web view runtime has been found");
    const auto create = wv2::loader_function<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction>(
        GetProcAddress(loader.get(), wv2::kCreateCoreWebView2EnvironmentWithOptions));
    if (create == nullptr) return std::unexpected(last_os_error());
    return create;
}

}  // namespace tamo::platform::win32
