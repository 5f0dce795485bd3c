#pragma once
// Whether a WebView2 runtime is available to this user, and the call that
// starts its browser. Microsoft's loader library (WebView2Loader.dll), which
// the installer puts beside the program, answers for itself. Without it the
// shell finds the installed runtime as that loader would
// (webview2/runtime_search.hpp) and starts it through the runtime's own
// client library, loaded by full path.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "webview2/runtime_search.hpp"

namespace tamo::platform::win32 {

inline void free_module(HMODULE module) noexcept {
    FreeLibrary(module);
}
using LoadedModule = UniqueHandle<HMODULE, free_module>;

inline constexpr wchar_t kWebViewLoaderName[] = L"WebView2Loader.dll";

// Microsoft's loader from the program's own folder only: never from the
// current folder, PATH or the system folder, where a copy planted would run
// inside this process. Fails with the system's text when there is none.
Result<LoadedModule> load_webview_loader();

// The client library's environment entry point, which Microsoft's loader
// calls once it has found the runtime: whether to join a running browser of
// the same profile, how the runtime was found (RuntimeKind), the profile
// folder, the options object and the handler. Its first argument is a C++
// bool in the library; passed as a whole register, a BOOL reads the same.
inline constexpr char kClientEnvironmentEntry[] = "CreateWebViewEnvironmentWithOptionsInternal";
using ClientEnvironmentFunction = HRESULT(STDMETHODCALLTYPE*)(
    BOOL check_running_instance, std::int32_t runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The search on this system for this program (its file name for the
// policies, its folder for a relative browser folder).
Result<webview2::Runtime> find_installed_runtime();

// True when Microsoft's loader beside the program names the version of a
// runtime newer than webview2::kOldestRefusedVersion; or, when there is no
// loader there, or one that does not load or lacks the loader's two exports
// (a copied tamo.exe, a damaged install), when the search finds a runtime
// whose client library loads and has the entry point. Asks afresh on every
// call: the caller keeps the answer. What it found (the loader, or the client
// library) stays loaded for the life of the process (a browser it starts
// must not lose it), for environment_entry().
bool webview_runtime_present();

// The version the last successful check found ("143.0.3650.58"); empty
// before one.
std::wstring webview_runtime_version();

// The call that creates the environment, through what the last check that
// found a runtime kept: the loader's CreateCoreWebView2EnvironmentWithOptions,
// or a function of the same form that calls the client library's entry point
// (and refuses a browser folder, which the search has already chosen). Fails
// when no check has found a runtime, or when the loader has no such export.
Result<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction> environment_entry();

}  // namespace tamo::platform::win32
