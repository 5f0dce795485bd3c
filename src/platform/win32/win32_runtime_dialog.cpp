#include "platform/win32/win32_runtime_dialog.hpp"

#include <windows.h>
// After windows.h, which commctrl.h and shellapi.h build on.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "base/diagnostics.hpp"

namespace tamo::platform::win32 {
namespace {

void open_link(HWND dialog, const wchar_t* target) {
    if (target == nullptr) return;
    // The shell may hand the address to COM-based handlers; they need an
    // apartment on this thread. One the thread already has is kept.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(dialog, nullptr, target, nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
}

// S_OK for every notification: the link click leaves the dialog open, and
// the OK button closes it as usual.
HRESULT CALLBACK on_dialog_event(HWND dialog, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) noexcept {
    if (notification == TDN_HYPERLINK_CLICKED) open_link(dialog, reinterpret_cast<const wchar_t*>(lparam));
    return S_OK;
}

}  // namespace

std::wstring missing_runtime_content() {
    std::wstring content(kRuntimeNotFoundText);
    content += L"\n\n";
    content += kRuntimeDownloadText;
    content += L"<a href=\"";
    content += kRuntimeDownloadUrl;
    content += L"\">";
    content += kRuntimeDownloadUrl;
    content += L"</a>\n\n";
    content += kRuntimeOtherAccountText;
    return content;
}

void show_missing_runtime_dialog() {
    const std::wstring title(kMissingRuntimeTitle);
    const std::wstring content = missing_runtime_content();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = on_dialog_event;
    const HRESULT shown = TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
    // Nothing else to tell the user with; the caller fails start-up anyway.
    if (FAILED(shown)) diagnose({"the missing-runtime dialog could not be shown"});
}

}  // namespace tamo::platform::win32
