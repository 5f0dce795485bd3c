#pragma once
// The dialog that tells the user the WebView2 runtime is missing and where
// to get it.
//
// It is a system task dialog, which only version 6 of the common controls
// offers: a program that shows it must carry the manifest that asks for them
// (tamo_win32_resources in CMake).
#include <string>
#include <string_view>

namespace tamo::platform::win32 {

inline constexpr std::wstring_view kMissingRuntimeTitle = L"Error";
inline constexpr std::wstring_view kRuntimeDownloadUrl =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
inline constexpr std::wstring_view kRuntimeNotFoundText = L"Could not find the WebView2 Runtime.";
// Followed by a link to kRuntimeDownloadUrl that shows the address itself.
inline constexpr std::wstring_view kRuntimeDownloadText = L"Make sure it is installed or download it from ";
inline constexpr std::wstring_view kRuntimeOtherAccountText =
    L"You may have it installed on another user account, but it is not available for this one.";

// The dialog's content: the three texts as paragraphs, the link in the task
// dialog's <a href="..."> markup.
std::wstring missing_runtime_content();

// Shows the dialog with no owner and returns when the user has closed it (OK,
// Esc or the close box); the thread's other windows keep getting their
// messages meanwhile. The link opens in the default browser and leaves the
// dialog open.
void show_missing_runtime_dialog();

}  // namespace tamo::platform::win32
