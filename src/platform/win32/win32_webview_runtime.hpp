#pragma once
// Whether a WebView2 runtime is available to this user, as Microsoft's loader
// library reports it. The loader is looked for beside the program and in the
// system folder only.
#include <windows.h>

#include "base/result.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32 {

inline void free_module(HMODULE module) noexcept {
    FreeLibrary(module);
}
using LoadedModule = UniqueHandle<HMODULE, free_module>;

inline constexpr wchar_t kWebViewLoaderName[] = L"WebView2Loader.dll";

// Never from the current folder or PATH: a copy planted there would run
// inside this process. Fails with the system's text when the loader is in
// neither place.
Result<LoadedModule> load_webview_loader();

// True when the loader names the version of an installed runtime. A missing
// loader, a loader without that entry point and a failed answer all count as
// absent. Asks afresh on every call: the caller keeps the answer. When it
// finds a runtime, the loader it asked stays loaded for the life of the
// process (a browser it starts must not lose its loader), for
// environment_entry().
bool webview_runtime_present();

// CreateCoreWebView2EnvironmentWithOptions of the loader the last check
// that found a runtime kept. Fails when no check has found one, or when
// that loader has no such entry point.
Result<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction> environment_entry();

}  // namespace tamo::platform::win32
