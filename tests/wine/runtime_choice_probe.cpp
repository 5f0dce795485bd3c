// Asks one caller which WebView2 runtime it would start, and starts it, for
// win32_runtime_choice_test: with the argument "loader PATH", Microsoft's
// loader library loaded by full path (GetAvailableCoreWebView2BrowserVersion
// String, then CreateCoreWebView2EnvironmentWithOptions); with "builtin", the
// shell's own search (find_installed_runtime, then the check and the entry
// the shell uses when no loader lies beside it). Both hand the shell's
// options object and the same profile folder, so that what reaches the
// runtime's client library (its record) can be compared line for line.
//
// Each caller runs in a process of its own: both keep the client library
// they loaded until the process ends, and the test removes the runtime's
// folders between situations. Prints, one a line:
//   version hr=0x... text=...     (the loader's answer, or the search's)
//   folder=... kind=N             (the search's choice; "none: why" if none)
//   create hr=0x...               (the call's own answer)
//   completed hr=0x...            (the handler's; "completed none" when it
//                                  was not called before the deadline)
#include <windows.h>

#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_environment.hpp"
#include "platform/win32/win32_webview_runtime.hpp"

namespace win32 = tamo::platform::win32;
namespace wv2 = tamo::platform::win32::wv2;

namespace {

void print_hr(const char* what, HRESULT hr) {
    std::printf("%s hr=0x%08lx\n", what, static_cast<unsigned long>(hr));
}

// Pumps this thread's messages until the handler was called; a deadline for
// a caller that never calls it, not a measure.
void create_and_wait(wv2::CreateCoreWebView2EnvironmentWithOptionsFunction create) {
    bool done = false;
    HRESULT completed = S_OK;
    const auto options = win32::make_environment_options({L"", L"ru-RU"});
    const auto handler = win32::make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        "the probe's environment", [&](HRESULT error, wv2::ICoreWebView2Environment*) {
            completed = error;
            done = true;
            return S_OK;
        });
    const HRESULT hr = create(nullptr, L"C:\\tamo-probe-profile", options.get(), handler.get());
    print_hr("create", hr);
    if (FAILED(hr)) return;
    constexpr DWORD kDeadlineMs = 30000;
    const DWORD until = GetTickCount() + kDeadlineMs;
    MSG message;
    while (!done && static_cast<LONG>(until - GetTickCount()) > 0) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            Sleep(10);
        }
    }
    if (done) {
        print_hr("completed", completed);
    } else {
        std::printf("completed none\n");
    }
}

int ask_loader(const wchar_t* path) {
    const HMODULE loader = LoadLibraryW(path);
    if (loader == nullptr) {
        std::printf("no loader: %lu\n", GetLastError());
        return 2;
    }
    const auto version_of = wv2::loader_function<wv2::GetAvailableCoreWebView2BrowserVersionStringFunction>(
        GetProcAddress(loader, wv2::kGetAvailableCoreWebView2BrowserVersionString));
    const auto create = wv2::loader_function<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction>(
        GetProcAddress(loader, wv2::kCreateCoreWebView2EnvironmentWithOptions));
    if (version_of == nullptr || create == nullptr) {
        std::printf("no loader exports\n");
        return 2;
    }
    win32::CoString version;
    const HRESULT hr = version_of(nullptr, version.put());
    std::printf("version hr=0x%08lx text=%s\n", static_cast<unsigned long>(hr),
                version ? win32::narrow(version.view()).c_str() : "");
    create_and_wait(create);
    return 0;
}

int ask_search() {
    const auto found = win32::find_installed_runtime();
    if (found) {
        std::printf("version hr=0x00000000 text=%s\n", tamo::webview2::version_text(*found).c_str());
        std::printf("folder=%s kind=%d\n", found->folder.c_str(), static_cast<int>(found->kind));
    } else {
        std::printf("none: %s\n", found.error().message.c_str());
    }
    if (!win32::webview_runtime_present()) {
        std::printf("present no\n");
        return 0;
    }
    const auto create = win32::environment_entry();
    if (!create) {
        std::printf("no entry: %s\n", create.error().message.c_str());
        return 0;
    }
    create_and_wait(*create);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Anywhere but the program's folder: a relative browser folder must be
    // taken from where the program lies, not from where it was started.
    wchar_t temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp) != 0) SetCurrentDirectoryW(temp);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 4;
    // An explicit app user model id for the process, for the policies a
    // value of which may be named after it.
    wchar_t app_id[256] = {};
    if (GetEnvironmentVariableW(L"TAMO_PROBE_APP_ID", app_id, 256) != 0 &&
        FAILED(SetCurrentProcessExplicitAppUserModelID(app_id))) {
        return 5;
    }
    const std::wstring_view mode = argc > 1 ? argv[1] : L"";
    int status = 3;
    if (mode == L"loader" && argc > 2) status = ask_loader(argv[2]);
    if (mode == L"builtin") status = ask_search();
    std::fflush(stdout);
    // Quick exit: the stand-in's objects may still hold the apartment.
    ExitProcess(static_cast<UINT>(status));
}
