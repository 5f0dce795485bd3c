#pragma once
// What the stand-in WebView2 runtime (stand_in_webview_loader.cpp, built as
// WebView2Loader.dll into the "with-loader" folder of the test build) and the
// tests driving it agree on. The grammar of the page script and the record's
// lines are described at the top of stand_in_webview_loader.cpp.
#include <windows.h>

namespace tamo::platform::win32::testing {

// The record: one line of JSON per call or event, appended (UTF-8). Unset:
// nothing is written.
inline constexpr wchar_t kStandInWebViewLogVariable[] = L"TAMO_STANDIN_WEBVIEW_LOG";

// The page script (UTF-8, one action per line), run once the first
// navigation asked for with Navigate has loaded. Unset: no page actions.
inline constexpr wchar_t kStandInWebViewScriptVariable[] = L"TAMO_STANDIN_WEBVIEW_SCRIPT";

// Interfaces to leave out, by name, separated by commas
// ("ICoreWebView2Settings9,ICoreWebView2Controller2"): QueryInterface answers
// E_NOINTERFACE for them, as an older runtime would.
inline constexpr wchar_t kStandInWebViewWithoutVariable[] = L"TAMO_STANDIN_WEBVIEW_WITHOUT";

// One step to fail, by name: "CreateCoreWebView2EnvironmentWithOptions" (the
// export returns the failure), "environment" (the environment handler gets
// the failure and no environment), "controller" (the same for the
// controller), "setting:<Name>" (put_<Name> on the settings returns the
// failure), "script" (AddScriptToExecuteOnDocumentCreated's handler gets the
// failure), "environment-after-browser" (as "environment", but only once a
// page script has made the browser process go: the web view cannot be made
// again). Unset: none.
inline constexpr wchar_t kStandInWebViewFailVariable[] = L"TAMO_STANDIN_WEBVIEW_FAIL";

// What a failing step gives, so that a test can tell it came through.
inline constexpr HRESULT kStandInWebViewFailure = static_cast<HRESULT>(0x80040A52);

// The version the stand-in names (GetAvailableCoreWebView2BrowserVersionString
// and the environment's BrowserVersionString).
inline constexpr wchar_t kStandInWebViewVersion[] = L"143.0.3650.58";

// The loader's file name; the test build puts it in "with-loader".
inline constexpr wchar_t kStandInWebViewLoaderDll[] = L"WebView2Loader.dll";

}  // namespace tamo::platform::win32::testing
