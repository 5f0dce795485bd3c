#pragma once
// Inside the WebView2 host (win32_webview.hpp): one web view's state, from
// the environment's creation to the controller's Close. Its creation lives
// in win32_webview.cpp, its event handlers in win32_webview_events.cpp.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "framework/page_scripts.hpp"
#include "framework/platform_host.hpp"
#include "framework/window_config.hpp"
#include "platform/win32/win32_call_queue.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_drop_target.hpp"
#include "platform/win32/win32_webview.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "platform/win32/win32_webview_environment.hpp"

namespace tamo::platform::win32 {

// One event handler added to the web view, removed again with it.
class EventRegistration {
public:
    using Remove = HRESULT (STDMETHODCALLTYPE wv2::ICoreWebView2::*)(wv2::EventRegistrationToken);
    EventRegistration(ComPtr<wv2::ICoreWebView2> view, Remove remove, wv2::EventRegistrationToken token)
        : view_(std::move(view)), remove_(remove), token_(token) {}
    EventRegistration(EventRegistration&& other) noexcept
        : view_(std::move(other.view_)), remove_(other.remove_), token_(other.token_) {}
    EventRegistration& operator=(EventRegistration&&) = delete;
    EventRegistration(const EventRegistration&) = delete;
    EventRegistration& operator=(const EventRegistration&) = delete;
    ~EventRegistration() {
        if (view_) (void)(view_.get()->*remove_)(token_);
    }

private:
    ComPtr<wv2::ICoreWebView2> view_;
    Remove remove_;
    wv2::EventRegistrationToken token_;
};

// Everything of one web view. The window's content owns it; WebView2's
// handlers only know it weakly, since a window may go before its web view
// has been made.
class WebviewCore : public std::enable_shared_from_this<WebviewCore> {
public:
    WebviewCore(HWND window, const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts,
                fw::WebviewHost& host);
    WebviewCore(const WebviewCore&) = delete;
    WebviewCore& operator=(const WebviewCore&) = delete;
    ~WebviewCore() { close(); }

    CallQueue& queue() { return queue_; }

    // Makes the profile folder and asks for the environment; everything
    // else follows from its handler. Fails when neither can be done.
    Status start(const WebviewOptions& options, bool browser_extensions);

    // Once the queue is open.
    void resize(const RECT& client) { (void)controller_->put_Bounds(client); }
    void focus() { (void)controller_->MoveFocus(wv2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
    void show(bool visible) { (void)controller_->put_IsVisible(visible ? TRUE : FALSE); }
    // The browser places its pop-ups (menus, pickers) by the window.
    void moved() { (void)controller_->NotifyParentWindowPositionChanged(); }
    Status navigate(const std::wstring& url);
    Status evaluate(const std::wstring& script);

private:
    // Tells the window's host why there is no web view (once).
    void give_up(const std::string& what);
    void close();

    void environment_ready(HRESULT hr, wv2::ICoreWebView2Environment* environment);
    void controller_ready(HRESULT hr, wv2::ICoreWebView2Controller* controller);
    void script_installed(HRESULT hr);
    void scripts_installed();

    // win32_webview_events.cpp: every event handler, and the IPC filter.
    Status add_handlers();
    template <class Handler, class Body>
    Status add(const char* where,
               HRESULT (STDMETHODCALLTYPE wv2::ICoreWebView2::*add_method)(Handler*,
                                                                           wv2::EventRegistrationToken*),
               EventRegistration::Remove remove_method, Body body);

    HWND window_;
    std::string start_url_;
    WebviewSettings settings_;
    bool take_file_drops_;
    std::vector<fw::PageScript> scripts_;
    fw::WebviewHost& host_;
    CallQueue queue_;
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<wv2::ICoreWebView2> view_;
    std::vector<EventRegistration> registrations_;
    std::unique_ptr<DropTakeover> drops_;
};

}  // namespace tamo::platform::win32
