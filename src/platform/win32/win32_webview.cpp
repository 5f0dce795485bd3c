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
#include "platform/win32/win32_webview_core.hpp"
#include "platform/win32/win32_webview_environment.hpp"

namespace tamo::platform::win32 {
namespace {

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
    if (auto s5 = shared.query<wv2::ICoreWebView2Settings5>())
        (void)s5->put_IsPinchZoomEnabled(flag(want.pinch_zoom));
    if (auto s6 = shared.query<wv2::ICoreWebView2Settings6>()) {
        (void)s6->put_IsSwipeNavigationEnabled(flag(want.swipe_navigation));
    }
}

}  // namespace

WebviewCore::WebviewCore(HWND window, const fw::WindowConfig& config,
                         const std::vector<fw::PageScript>& scripts, fw::WebviewHost& host)
    : window_(window),
      start_url_(config.url.href()),
      settings_(webview_settings(config)),
      take_file_drops_(config.drag_drop),
      scripts_(scripts),
      host_(host) {}

void WebviewCore::start(const WebviewOptions& options, bool browser_extensions) {
    auto folder = user_data_folder(options.identifier);
    if (!folder) return give_up("no profile folder: " + folder.error().message);
    auto environment_options = make_environment_options(EnvironmentOptionValues{
        widen(options.browser_arguments), user_ui_language(), kTargetBrowserVersion, browser_extensions});
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        "web view environment", [weak](HRESULT hr, wv2::ICoreWebView2Environment* environment) {
            if (auto self = weak.lock()) self->environment_ready(hr, environment);
        });
    if (auto st =
            create_environment(options.create_environment, *folder, environment_options.get(), handler.get());
        !st) {
        give_up("the browser could not be started: " + st.error().message);
    }
}

Status WebviewCore::navigate(const std::wstring& url) {
    const HRESULT hr = view_->Navigate(url.c_str());
    if (FAILED(hr)) return tamo::fail(hresult_text(hr));
    return {};
}

Status WebviewCore::evaluate(const std::wstring& script) {
    // Nothing is done with the result.
    const HRESULT hr = view_->ExecuteScript(script.c_str(), nullptr);
    if (FAILED(hr)) return tamo::fail(hresult_text(hr));
    return {};
}

void WebviewCore::give_up(const std::string& what) {
    fw::report_callback_failure("web view", what.c_str());
    queue_.fail();
    close();
}

void WebviewCore::close() {
    // While the browser's windows are still there to revoke ours from.
    drops_.reset();
    registrations_.clear();
    view_.reset();
    if (controller_) (void)controller_->Close();
    controller_.reset();
    environment_.reset();
}

void WebviewCore::environment_ready(HRESULT hr, wv2::ICoreWebView2Environment* environment) {
    if (FAILED(hr) || environment == nullptr)
        return give_up("the browser could not be started: " + hresult_text(hr));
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

void WebviewCore::controller_ready(HRESULT hr, wv2::ICoreWebView2Controller* controller) {
    if (FAILED(hr) || controller == nullptr)
        return give_up("the web view could not be made: " + hresult_text(hr));
    controller_ = ComPtr<wv2::ICoreWebView2Controller>::share(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_)
        return give_up("the controller has no web view");

    ComPtr<wv2::ICoreWebView2Settings> settings;
    if (FAILED(view_->get_Settings(settings.put())) || !settings)
        return give_up("the web view has no settings");
    apply_settings(settings.get(), settings_);
    RECT client{};
    GetClientRect(window_, &client);
    (void)controller_->put_Bounds(client);
    (void)controller_->put_IsVisible(IsWindowVisible(window_) ? TRUE : FALSE);
    // The browser's windows exist now. Should OLE refuse ours, file drops
    // are reported nowhere, which the page can live with.
    if (take_file_drops_) {
        if (auto taken = DropTakeover::take(window_, host_)) {
            drops_ = std::move(*taken);
        } else {
            fw::report_callback_failure("web view", taken.error().message.c_str());
        }
    }

    if (auto st = add_handlers(); !st) return give_up(st.error().message);
    scripts_left_ = scripts_.size();
    if (scripts_left_ == 0) return scripts_installed();
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    for (const auto& script : scripts_) {
        auto done = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            "page script installed", [weak, name = script.name](HRESULT result, LPCWSTR) {
                if (auto self = weak.lock()) self->script_installed(result, name);
            });
        hr = view_->AddScriptToExecuteOnDocumentCreated(widen(top_document_script(script.text)).c_str(),
                                                        done.get());
        if (FAILED(hr)) return give_up("page script " + script.name + " was refused: " + hresult_text(hr));
        // A runtime may complete at once, and a failed script ends it all.
        if (queue_.state() != CallQueue::State::Waiting) return;
    }
}

void WebviewCore::script_installed(HRESULT hr, const std::string& name) {
    if (queue_.state() != CallQueue::State::Waiting) return;
    // A page without every one of its scripts would run a broken bridge:
    // better none.
    if (FAILED(hr)) return give_up("page script " + name + " was not installed: " + hresult_text(hr));
    if (scripts_left_ > 0 && --scripts_left_ == 0) scripts_installed();
}

void WebviewCore::scripts_installed() {
    if (auto st = navigate(widen(start_url_)); !st) {
        fw::report_callback_failure("web view start address", st.error().message.c_str());
    }
    queue_.open();
}

namespace {

class WebviewContent final : public WindowContent {
public:
    explicit WebviewContent(std::shared_ptr<WebviewCore> core) : core_(std::move(core)) {}

    void resize(const RECT& client) override {
        core_->queue().call([core = core_.get(), client] { core->resize(client); });
    }
    void focus() override {
        core_->queue().call([core = core_.get()] { core->focus(); });
    }
    void window_moved() override {
        core_->queue().call([core = core_.get()] { core->moved(); });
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

std::string top_document_script(const std::string& text) {
    // The closing brace on a line of its own: the script may end in a line
    // comment.
    return "if (window.top === window) {\n" + text + "\n}\n";
}

Result<std::unique_ptr<WindowContent>> make_webview(HWND window, const fw::WindowConfig& config,
                                                    const std::vector<fw::PageScript>& scripts,
                                                    fw::WebviewHost& host, const WebviewOptions& options) {
    auto core = std::make_shared<WebviewCore>(window, config, scripts, host);
    core->start(options, config.browser_extensions);
    return std::make_unique<WebviewContent>(std::move(core));
}

}  // namespace tamo::platform::win32
