#pragma once
// Stand-ins' starting point for the parts of WebView2 the host drives: every
// method of each interface answers E_NOTIMPL, so that a test's stand-in
// overrides only what the host calls. Generated from the declarations in
// src/platform/win32/win32_webview2_abi.hpp (the release header's method
// order, pinned by win32_webview2_abi_test).
#include <windows.h>

#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32::testing {

using namespace wv2;

// Every method of ICoreWebView2 (and the interfaces it extends) answering E_NOTIMPL.
class StubWebView : public ICoreWebView2 {
public:
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** /*settings*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* /*uri*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR /*uri*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR /*htmlContent*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* /*eventHandler*/,
                           EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* /*eventHandler*/,
                                                 EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* /*eventHandler*/,
                                                EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(void* /*eventHandler*/,
                                                 EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* /*eventHandler*/,
                            EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void* /*eventHandler*/,
                                                          EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void* /*eventHandler*/,
                                                           EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void* /*eventHandler*/,
                                                      EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* /*eventHandler*/,
                            EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* /*eventHandler*/,
                                                EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR /*javaScript*/,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* /*handler*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR /*id*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR /*javaScript*/, ICoreWebView2ExecuteScriptCompletedHandler* /*handler*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(void* /*imageFormat*/, void* /*imageStream*/,
                                             void* /*handler*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR /*webMessageAsJson*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR /*webMessageAsString*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* /*handler*/,
                                                     EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR /*methodName*/, LPCWSTR /*parametersAsJson*/,
                                                         void* /*handler*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* /*canGoBack*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* /*canGoForward*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR /*eventName*/,
                                                               void** /*receiver*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* /*eventHandler*/,
                           EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void* /*eventHandler*/,
                                                       EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* /*title*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR /*name*/, void* /*object*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR /*name*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE
    add_ContainsFullScreenElementChanged(void* /*eventHandler*/, EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* /*containsFullScreenElement*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* /*eventHandler*/,
                             EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR /*uri*/, COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR /*uri*/, COREWEBVIEW2_WEB_RESOURCE_CONTEXT /*resourceContext*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(void* /*eventHandler*/,
                                                       EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }

protected:
    StubWebView() = default;
    ~StubWebView() = default;
};

// Every method of ICoreWebView2Controller (and the interfaces it extends) answering E_NOTIMPL.
class StubController : public ICoreWebView2Controller {
public:
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* /*isVisible*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL /*isVisible*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* /*bounds*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT /*bounds*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* /*zoomFactor*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double /*zoomFactor*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void* /*eventHandler*/,
                                                    EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT /*bounds*/, double /*zoomFactor*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON /*reason*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void* /*eventHandler*/,
                                                     EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_GotFocus(void* /*eventHandler*/,
                                           EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken /*token*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(void* /*eventHandler*/,
                                            EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void* /*eventHandler*/,
                                                        EventRegistrationToken* /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken /*token*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* /*parentWindow*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND /*parentWindow*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Close() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** /*coreWebView2*/) override {
        return E_NOTIMPL;
    }

protected:
    StubController() = default;
    ~StubController() = default;
};

// Every method of ICoreWebView2Settings6 (and the interfaces it extends) answering E_NOTIMPL.
class StubSettings : public ICoreWebView2Settings6 {
public:
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* /*isScriptEnabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL /*isScriptEnabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* /*isWebMessageEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL /*isWebMessageEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    get_AreDefaultScriptDialogsEnabled(BOOL* /*areDefaultScriptDialogsEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    put_AreDefaultScriptDialogsEnabled(BOOL /*areDefaultScriptDialogsEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* /*isStatusBarEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL /*isStatusBarEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* /*areDevToolsEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL /*areDevToolsEnabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* /*enabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL /*enabled*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* /*allowed*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL /*allowed*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* /*enabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL /*enabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* /*enabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL /*enabled*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* /*value*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL /*value*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* /*value*/) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL /*value*/) override { return E_NOTIMPL; }

protected:
    StubSettings() = default;
    ~StubSettings() = default;
};

}  // namespace tamo::platform::win32::testing
