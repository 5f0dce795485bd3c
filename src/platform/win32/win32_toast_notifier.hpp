#pragma once
// Toasts through the Windows Runtime's toast notifier: the portable toast
// document (notify/toast.hpp) as XML, loaded into the system's XML document,
// made a toast and shown by the notifier for the shell's identity
// (notify/identity.hpp). Every failure drops the toast without a word.
#include <cstdint>
#include <string>
#include <string_view>

#include "notify/notifier.hpp"
#include "platform/win32/win32_winrt_abi.hpp"

namespace tamo::platform::win32 {

// The `os_major` that notify::build_toast expects, for a Windows build
// number (windows_build()): builds before Windows 10's first (10240) are
// Windows 8 and 8.1, which know only the legacy templates. An unknown build
// (0) counts as Windows 10 or later.
unsigned toast_os_major(std::uint32_t build);

// Shows the toast document `xml` under the application identity `app_id`
// through `api`. The calling thread joins the multithreaded apartment for the
// call (a thread already in a single-threaded one stays there). Returns S_OK,
// or the first failure: of a runtime call, E_OUTOFMEMORY when a string cannot
// be made, E_NOINTERFACE when an object lacks an interface, E_POINTER when a
// call that succeeded handed back nothing.
HRESULT show_toast(const winrt_abi::RuntimeApi& api, std::wstring_view app_id, std::wstring_view xml);

class Win32ToastNotifier final : public notify::Notifier {
public:
    // `api` nullptr (a system without WinRT): every toast is dropped.
    Win32ToastNotifier(std::string_view app_id, unsigned os_major, const winrt_abi::RuntimeApi* api);

    // Any thread; never throws.
    void show(const notify::ToastContent& content) override;

private:
    std::wstring app_id_;
    unsigned os_major_;
    const winrt_abi::RuntimeApi* api_;
};

}  // namespace tamo::platform::win32
