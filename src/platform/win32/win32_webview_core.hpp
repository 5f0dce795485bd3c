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
#include "platform/win32/win32_engine_lost_page.hpp"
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

    // Recovery (win32_recovery.cpp). The own page is loaded from a string,
    // which WebView2 gives a document of its own: the page scripts (and the
    // invocation key in them) are taken out before it and put back before
    // any other document, so that none of them runs in it.
    Status show_own_page(const std::wstring& html);
    // After the browser process has gone: the controller and environment
    // are made again in the same window with the same settings, scripts,
    // filters and handlers; nothing is loaded (the next navigate is kept
    // until the web view is ready).
    Status recreate();
    // The own page without an engine (the engine could not be made again):
    // drawn by the window itself, with a "try again" button that reports
    // through WebviewHost::retry_asked(). Gone once the engine is back.
    Status show_engine_lost(const fw::OwnPageText& words, const std::string& retry);
    void resize_engine_lost(const RECT& client);
    // Still being made for the first time.
    bool pending() const { return !ready_once_ && queue_.state() == CallQueue::State::Waiting; }
    bool ready_once() const { return ready_once_; }

private:
    // Tells the window's host why there is no web view (once).
    void give_up(const std::string& what);
    void close();

    void environment_ready(HRESULT hr, wv2::ICoreWebView2Environment* environment);
    void controller_ready(HRESULT hr, wv2::ICoreWebView2Controller* controller);
    void script_installed(HRESULT hr, LPCWSTR id);
    void scripts_installed();

    // win32_recovery.cpp: what the handlers report for recovery, and the
    // page scripts put back after the own page.
    bool report_failed_load(wv2::ICoreWebView2NavigationCompletedEventArgs* args);
    void report_process_failure(wv2::ICoreWebView2ProcessFailedEventArgs* args);
    // True when the navigation to `uri` may go on as it is; false when it
    // was cancelled to be made again once the page scripts are back.
    bool scripts_in_place_for(const std::wstring& uri);
    void restore_scripts_then_navigate(std::wstring url);

    // win32_webview_events.cpp: every event handler, and the IPC filter.
    Status add_handlers();
    // The runtime's downloads (ICoreWebView2_4), where it has them.
    Status add_download_handler();
    template <class Handler, class Body>
    Status add(const char* where,
               HRESULT (STDMETHODCALLTYPE wv2::ICoreWebView2::*add_method)(Handler*,
                                                                           wv2::EventRegistrationToken*),
               EventRegistration::Remove remove_method, Body body);

    HWND window_;
    WebviewOptions options_;
    bool browser_extensions_ = false;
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

    // Recovery's state.
    std::wstring script_id_;           // the page scripts' id in the web view
    bool scripts_out_ = false;         // taken out for the own page
    bool restoring_ = false;           // being put back; pending_url_ follows
    std::wstring pending_url_;         // where to go once they are back
    bool own_page_loading_ = false;    // NavigateToString asked, not committed yet
    bool own_page_shown_ = false;      // the own page is the current document
    bool recreating_ = false;          // made again: no start address
    std::string navigating_to_;        // the main frame's latest navigation
    bool download_took_over_ = false;  // a download started since that navigation did
    bool ready_once_ = false;          // the first web view was ready: a later failure is no start-up's
    std::unique_ptr<EngineLostPage> lost_page_;
};

}  // namespace tamo::platform::win32
