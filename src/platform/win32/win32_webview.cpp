#include "platform/win32/win32_webview.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "framework/firewall.hpp"
#include "platform/win32/win32_call_queue.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "platform/win32/win32_webview_environment.hpp"
#include "platform/win32/win32_webview_ipc.hpp"

namespace tamo::platform::win32 {
namespace {

using wv2::EventRegistrationToken;
using wv2::ICoreWebView2;

std::string hresult_text(HRESULT hr) {
    return os_error(static_cast<std::uint32_t>(hr)).message;
}

// One event handler added to the web view, removed again with it.
class EventRegistration {
public:
    using Remove = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken);
    EventRegistration(ComPtr<ICoreWebView2> view, Remove remove, EventRegistrationToken token)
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
    ComPtr<ICoreWebView2> view_;
    Remove remove_;
    EventRegistrationToken token_;
};

std::string source_of(ICoreWebView2* view) {
    CoString source;
    if (view == nullptr || FAILED(view->get_Source(source.put()))) return {};
    return narrow(source.view());
}

void apply_settings(wv2::ICoreWebView2Settings* settings, const WebviewSettings& want) {
    auto flag = [](bool on) { return on ? TRUE : FALSE; };
    (void)settings->put_IsScriptEnabled(flag(want.scripts));
    (void)settings->put_IsWebMessageEnabled(flag(want.web_messages));
    (void)settings->put_AreDefaultScriptDialogsEnabled(flag(want.default_script_dialogs));
    (void)settings->put_IsStatusBarEnabled(flag(want.status_bar));
    (void)settings->put_AreDevToolsEnabled(flag(want.dev_tools));
    (void)settings->put_AreDefaultContextMenusEnabled(flag(want.default_context_menus));
    (void)settings->put_AreHostObjectsAllowed(flag(want.host_objects));
    (void)settings->put_IsZoomControlEnabled(flag(want.zoom_control));
    (void)settings->put_IsBuiltInErrorPageEnabled(flag(want.built_in_error_page));
    // The browser's own accelerator keys (Settings3) stay on: devtools and
    // zoom keys follow the two settings above, the rest (find, print,
    // reload, ...) behave as in the browser.
    const auto shared = ComPtr<wv2::ICoreWebView2Settings>::share(settings);
    if (auto s4 = shared.query<wv2::ICoreWebView2Settings4>()) {
        (void)s4->put_IsPasswordAutosaveEnabled(flag(want.password_autosave));
        (void)s4->put_IsGeneralAutofillEnabled(flag(want.general_autofill));
    }
    if (auto s5 = shared.query<wv2::ICoreWebView2Settings5>()) (void)s5->put_IsPinchZoomEnabled(flag(want.pinch_zoom));
    if (auto s6 = shared.query<wv2::ICoreWebView2Settings6>()) {
        (void)s6->put_IsSwipeNavigationEnabled(flag(want.swipe_navigation));
    }
}

// Everything of one web view. The window's content owns it; WebView2's
// completion handlers only know it weakly, since a window may go before its
// web view has been made.
class WebviewCore : public std::enable_shared_from_this<WebviewCore> {
public:
    WebviewCore(HWND window, const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts,
                fw::WebviewHost& host)
        : window_(window),
          start_url_(config.url.href()),
          settings_(webview_settings(config)),
          scripts_(scripts),
          host_(host) {}
    WebviewCore(const WebviewCore&) = delete;
    WebviewCore& operator=(const WebviewCore&) = delete;
    ~WebviewCore() { close(); }

    CallQueue& queue() { return queue_; }

    void start(const WebviewOptions& options, bool browser_extensions) {
        auto folder = user_data_folder(options.identifier);
        if (!folder) return give_up("no profile folder: " + folder.error().message);
        auto environment_options = make_environment_options(EnvironmentOptionValues{
            widen(options.browser_arguments), user_ui_language(), kTargetBrowserVersion, browser_extensions});
        std::weak_ptr<WebviewCore> weak = weak_from_this();
        auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            "web view environment", [weak](HRESULT hr, wv2::ICoreWebView2Environment* environment) {
                if (auto self = weak.lock()) self->environment_ready(hr, environment);
            });
        if (auto st = create_environment(*folder, environment_options.get(), handler.get()); !st) {
            give_up("the browser could not be started: " + st.error().message);
        }
    }

    // Once ready.
    void resize(const RECT& client) { (void)controller_->put_Bounds(client); }
    void focus() { (void)controller_->MoveFocus(wv2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
    void show(bool visible) { (void)controller_->put_IsVisible(visible ? TRUE : FALSE); }
    Status navigate(const std::wstring& url) {
        const HRESULT hr = view_->Navigate(url.c_str());
        if (FAILED(hr)) return tamo::fail(hresult_text(hr));
        return {};
    }
    Status evaluate(const std::wstring& script) {
        // Nothing is done with the result.
        const HRESULT hr = view_->ExecuteScript(script.c_str(), nullptr);
        if (FAILED(hr)) return tamo::fail(hresult_text(hr));
        return {};
    }

private:
    // Reports why there is no web view; the window stays empty.
    void give_up(const std::string& what) {
        fw::report_callback_failure("web view", what.c_str());
        queue_.fail();
        close();
    }

    void close() {
        registrations_.clear();
        view_.reset();
        if (controller_) (void)controller_->Close();
        controller_.reset();
        environment_.reset();
    }

    void environment_ready(HRESULT hr, wv2::ICoreWebView2Environment* environment) {
        if (FAILED(hr) || environment == nullptr) return give_up("the browser could not be started: " + hresult_text(hr));
        environment_ = ComPtr<wv2::ICoreWebView2Environment>::share(environment);
        std::weak_ptr<WebviewCore> weak = weak_from_this();
        auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            "web view controller", [weak](HRESULT result, wv2::ICoreWebView2Controller* controller) {
                if (auto self = weak.lock()) {
                    self->controller_ready(result, controller);
                } else if (SUCCEEDED(result) && controller != nullptr) {
                    // The window went first: nobody will show this one.
                    (void)controller->Close();
                }
            });
        hr = environment_->CreateCoreWebView2Controller(window_, handler.get());
        if (FAILED(hr)) give_up("the web view could not be made: " + hresult_text(hr));
    }

    void controller_ready(HRESULT hr, wv2::ICoreWebView2Controller* controller) {
        if (FAILED(hr) || controller == nullptr) return give_up("the web view could not be made: " + hresult_text(hr));
        controller_ = ComPtr<wv2::ICoreWebView2Controller>::share(controller);
        if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_) return give_up("the controller has no web view");

        ComPtr<wv2::ICoreWebView2Settings> settings;
        if (FAILED(view_->get_Settings(settings.put())) || !settings) return give_up("the web view has no settings");
        apply_settings(settings.get(), settings_);
        RECT client{};
        GetClientRect(window_, &client);
        (void)controller_->put_Bounds(client);
        (void)controller_->put_IsVisible(IsWindowVisible(window_) ? TRUE : FALSE);

        if (auto st = add_handlers(); !st) return give_up(st.error().message);
        scripts_left_ = scripts_.size();
        if (scripts_left_ == 0) return scripts_installed();
        std::weak_ptr<WebviewCore> weak = weak_from_this();
        for (const auto& script : scripts_) {
            auto done = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                "page script installed", [weak, name = script.name](HRESULT result, LPCWSTR) {
                    if (auto self = weak.lock()) self->script_installed(result, name);
                });
            hr = view_->AddScriptToExecuteOnDocumentCreated(widen(script.text).c_str(), done.get());
            if (FAILED(hr)) return give_up("page script " + script.name + " was refused: " + hresult_text(hr));
        }
    }

    void script_installed(HRESULT hr, const std::string& name) {
        if (queue_.state() != CallQueue::State::Waiting) return;
        // A page without every one of its scripts would run a broken bridge:
        // better none.
        if (FAILED(hr)) return give_up("page script " + name + " was not installed: " + hresult_text(hr));
        if (scripts_left_ > 0 && --scripts_left_ == 0) scripts_installed();
    }

    void scripts_installed() {
        if (auto st = navigate(widen(start_url_)); !st) {
            fw::report_callback_failure("web view start address", st.error().message.c_str());
        }
        queue_.open();
    }

    template <class Handler, class Body>
    Status add(const char* where,
               HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add_method)(Handler*, EventRegistrationToken*),
               EventRegistration::Remove remove_method, Body body) {
        std::weak_ptr<WebviewCore> weak = weak_from_this();
        auto handler = make_handler<Handler>(where, [weak, body](ICoreWebView2* sender, auto* args) {
            if (auto self = weak.lock()) body(*self, sender, args);
        });
        EventRegistrationToken token{};
        const HRESULT hr = (view_.get()->*add_method)(handler.get(), &token);
        if (FAILED(hr)) return tamo::fail(std::string(where) + ": " + hresult_text(hr));
        registrations_.emplace_back(view_, remove_method, token);
        return {};
    }

    Status add_handlers();

    HWND window_;
    std::string start_url_;
    WebviewSettings settings_;
    std::vector<fw::PageScript> scripts_;
    fw::WebviewHost& host_;
    CallQueue queue_;
    ComPtr<wv2::ICoreWebView2Environment> environment_;
    ComPtr<wv2::ICoreWebView2Controller> controller_;
    ComPtr<ICoreWebView2> view_;
    std::vector<EventRegistration> registrations_;
    std::size_t scripts_left_ = 0;
};

Status WebviewCore::add_handlers() {
    Status st = add<wv2::ICoreWebView2NavigationStartingEventHandler>(
        "navigation starting", &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) {
            CoString uri;
            BOOL user = FALSE;
            BOOL redirected = FALSE;
            (void)args->get_Uri(uri.put());
            (void)args->get_IsUserInitiated(&user);
            (void)args->get_IsRedirected(&redirected);
            // The plain event is the top document's (frames have their own).
            const fw::NavigationRequest request{narrow(uri.view()), true, user != FALSE, redirected != FALSE};
            if (!self.host_.navigation_requested(request)) (void)args->put_Cancel(TRUE);
        });
    if (st) {
        st = add<wv2::ICoreWebView2SourceChangedEventHandler>(
            "source changed", &ICoreWebView2::add_SourceChanged, &ICoreWebView2::remove_SourceChanged,
            [](WebviewCore& self, ICoreWebView2* sender, wv2::ICoreWebView2SourceChangedEventArgs* args) {
                BOOL new_document = TRUE;
                (void)args->get_IsNewDocument(&new_document);
                // A new document reports at its commit (ContentLoading);
                // history API and fragment changes only here.
                if (!new_document) self.host_.page_address_changed(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2ContentLoadingEventHandler>(
            "content loading", &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
            [](WebviewCore& self, ICoreWebView2* sender, wv2::ICoreWebView2ContentLoadingEventArgs*) {
                self.host_.page_load_started(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2NavigationCompletedEventHandler>(
            "navigation completed", &ICoreWebView2::add_NavigationCompleted,
            &ICoreWebView2::remove_NavigationCompleted,
            [](WebviewCore& self, ICoreWebView2* sender, wv2::ICoreWebView2NavigationCompletedEventArgs*) {
                self.host_.page_load_finished(source_of(sender));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2NewWindowRequestedEventHandler>(
            "new window requested", &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs* args) {
                // Handled without a new web view: no window is made, and
                // window.open gives the page null.
                (void)args->put_Handled(TRUE);
                CoString uri;
                (void)args->get_Uri(uri.put());
                self.host_.new_window_requested(narrow(uri.view()));
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2WebMessageReceivedEventHandler>(
            "web message", &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) {
                // The channel carries text only.
                CoString text;
                if (FAILED(args->TryGetWebMessageAsString(text.put())) || !text) return;
                CoString source;
                (void)args->get_Source(source.put());
                // The plain event fires only for the top document (a frame's
                // messages come through its own frame object, which the host
                // does not subscribe to), so this is the main frame.
                self.host_.channel_message(narrow(text.view()), origin_of_address(narrow(source.view())), true);
            });
    }
    if (st) {
        st = add<wv2::ICoreWebView2WebResourceRequestedEventHandler>(
            "IPC request", &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
            [](WebviewCore& self, ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) {
                forward_ipc_request(self.environment_, args, self.host_);
            });
    }
    if (!st) return st;
    const HRESULT hr =
        view_->AddWebResourceRequestedFilter(ipc_request_filter().c_str(), wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return tamo::fail("the IPC protocol's filter was refused: " + hresult_text(hr));
    return {};
}

class WebviewContent final : public WindowContent {
public:
    explicit WebviewContent(std::shared_ptr<WebviewCore> core) : core_(std::move(core)) {}

    void resize(const RECT& client) override {
        core_->queue().call([core = core_.get(), client] { core->resize(client); });
    }
    void focus() override {
        core_->queue().call([core = core_.get()] { core->focus(); });
    }
    void set_visible(bool visible) override {
        core_->queue().call([core = core_.get(), visible] { core->show(visible); });
    }
    Status navigate(const std::string& url) override {
        return run([url = widen(url)](WebviewCore& core) { return core.navigate(url); });
    }
    Status evaluate_script(const std::string& script) override {
        return run([script = widen(script)](WebviewCore& core) { return core.evaluate(script); });
    }

private:
    template <class Call>
    Status run(Call call) {
        auto& queue = core_->queue();
        switch (queue.state()) {
            case CallQueue::State::Open:
                return call(*core_);
            case CallQueue::State::Waiting:
                queue.call([core = core_.get(), call] {
                    if (auto st = call(*core); !st) {
                        fw::report_callback_failure("web view call", st.error().message.c_str());
                    }
                });
                return {};
            case CallQueue::State::Failed:
                break;
        }
        return fail("the web view could not be created");
    }

    std::shared_ptr<WebviewCore> core_;
};

}  // namespace

WebviewSettings webview_settings(const fw::WindowConfig& config) {
    WebviewSettings settings;
    settings.dev_tools = config.devtools;
    settings.zoom_control = config.zoom_hotkeys;
    return settings;
}

Result<std::unique_ptr<WindowContent>> make_webview(HWND window, const fw::WindowConfig& config,
                                                    const std::vector<fw::PageScript>& scripts,
                                                    fw::WebviewHost& host, const WebviewOptions& options) {
    auto core = std::make_shared<WebviewCore>(window, config, scripts, host);
    core->start(options, config.browser_extensions);
    return std::make_unique<WebviewContent>(std::move(core));
}

}  // namespace tamo::platform::win32
