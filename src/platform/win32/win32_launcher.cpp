#include "platform/win32/win32_launcher.hpp"

#include <cstdio>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "framework/fatal.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

// ShellExecuteW may hand the file to a shell extension, which needs COM on
// the calling thread; the update task's worker thread has none of its own.
class ComForThisCall {
public:
    ComForThisCall()
        : initialised_(
              SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForThisCall() {
        if (initialised_) CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

private:
    bool initialised_;
};

}  // namespace

Status ShellLauncher::open(const std::string& program, const std::string& parameters) {
    const std::wstring file = widen(program);
    const std::wstring params = widen(parameters);
    const ComForThisCall com;
    SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), params.c_str(), nullptr, SW_SHOW);
    // The result is a status code in a handle's clothing: above 32 is success.
    if (reinterpret_cast<INT_PTR>(result) > 32) return {};
    return std::unexpected(last_os_error());
}

Status open_in_browser(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("not a web address");
    return ShellLauncher().open(url, "");
}

Result<std::string> Win32SystemFolder::system_folder() {
    return win32::system_folder();
}

void Win32ProcessExit::exit_process(int status) {
    fw::immediate_exit(status);
}

}  // namespace tamo::platform::win32
