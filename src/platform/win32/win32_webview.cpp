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

// One settings call; a refusal names the setting.
Status put(const char* name, HRESULT hr) {
    if (FAILED(hr))
        return fail(std::string("the web view setting ") + name + " was refused: " + hresult_text(hr));
    return {};
}

// Each call must take: a web view that runs with a setting the shell did
// not want (developer tools, zoom) is not the one it was asked for. Only a
// newer settings interface the installed runtime does not offer is skipped.
Status apply_settings(wv2::ICoreWebView2Settings* settings, const WebviewSettings& want) {
    auto flag = [](bool on) { return on ? TRUE : FALSE; };
    using Put = HRESULT (STDMETHODCALLTYPE wv2::ICoreWebView2Settings::*)(BOOL);
    const struct {
        const char* name;
        Put put;
        bool value;
    } basic[] = {
        {"IsScriptEnabled", &wv2::ICoreWebView2Settings::put_IsScriptEnabled, want.scripts},
        {"IsWebMessageEnabled", &wv2::ICoreWebView2Settings::put_IsWebMessageEnabled, want.web_messages},
        {"AreDefaultScriptDialogsEnabled", &wv2::ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled,
         want.default_script_dialogs},
        {"IsStatusBarEnabled", &wv2::ICoreWebView2Settings::put_IsStatusBarEnabled, want.status_bar},
        {"AreDevToolsEnabled", &wv2::ICoreWebView2Settings::put_AreDevToolsEnabled, want.dev_tools},
        {"AreDefaultContextMenusEnabled", &wv2::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled,
         want.default_context_menus},
        {"AreHostObjectsAllowed", &wv2::ICoreWebView2Settings::put_AreHostObjectsAllowed, want.host_objects},
        {"IsZoomControlEnabled", &wv2::ICoreWebView2Settings::put_IsZoomControlEnabled, want.zoom_control},
        {"IsBuiltInErrorPageEnabled", &wv2::ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled,
         want.built_in_error_page},
    };
    for (const auto& setting : basic) {
        if (auto st = put(setting.name, (settings->*setting.put)(flag(setting.value))); !st) return st;
    }
    // The browser's own accelerator keys (Settings3) stay on: devtools and
    // zoom keys follow the two settings above, the rest (find, print,
    // reload, ...) behave as in the browser.
    const auto shared = ComPtr<wv2::ICoreWebView2Settings>::share(settings);
    if (auto s4 = shared.query<wv2::ICoreWebView2Settings4>()) {
        if (auto st = put("IsPasswordAutosaveEnabled",
                          s4->put_IsPasswordAutosaveEnabled(flag(want.password_autosave)));
            !st)
            return st;
        if (auto st = put("IsGeneralAutofillEnabled",
                          s4->put_IsGeneralAutofillEnabled(flag(want.general_autofill)));
            !st)
            return st;
    }
    if (auto s5 = shared.query<wv2::ICoreWebView2Settings5>()) {
        if (auto st = put("IsPinchZoomEnabled", s5->put_IsPinchZoomEnabled(flag(want.pinch_zoom))); !st)
            return st;
    }
    if (auto s6 = shared.query<wv2::ICoreWebView2Settings6>()) {
        if (auto st = put("IsSwipeNavigationEnabled",
                          s6->put_IsSwipeNavigationEnabled(flag(want.swipe_navigation)));
            !st)
            return st;
    }
    // The page may mark areas of itself with the CSS app-region property.
    if (auto s9 = shared.query<wv2::ICoreWebView2Settings9>()) {
        if (auto st = put("IsNonClientRegionSupportEnabled",
                          s9->put_IsNonClientRegionSupportEnabled(flag(want.non_client_regions)));
            !st)
            return st;
    }
    return {};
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

Status WebviewCore::start(const WebviewOptions& options, bool browser_extensions) {
    options_ = options;
    browser_extensions_ = browser_extensions;
    auto folder = user_data_folder(options.identifier);
    if (!folder) return fail("no profile folder: " + folder.error().message);
    // Before the browser starts: WebView2 itself would make only the last
    // folder of the path.
    if (auto made = make_folder_tree(*folder); !made) {
        return fail("the profile folder " + narrow(*folder) +
                    " could not be created: " + made.error().message);
    }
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
        return fail("the web view's environment could not be created: " + st.error().message);
    }
    return {};
}

Status WebviewCore::navigate(const std::wstring& url) {
    if (scripts_out_ || restoring_) {
        restore_scripts_then_navigate(url);
        return {};
    }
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
    if (queue_.state() != CallQueue::State::Waiting) return;
    queue_.fail();
    close();
    recreating_ = false;
    // Last: the host may end the process here. Only a start's failure is
    // the start's end; a web view made again after its browser process
    // went stays the running shell's, which waits on its own page.
    if (ready_once_) {
        host_.engine_failed(what);
    } else {
        host_.webview_failed(what);
    }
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
        return give_up("the web view's environment could not be created: " + hresult_text(hr));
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
    if (FAILED(hr)) give_up("the web view's controller could not be made: " + hresult_text(hr));
}

void WebviewCore::controller_ready(HRESULT hr, wv2::ICoreWebView2Controller* controller) {
    if (FAILED(hr) || controller == nullptr)
        return give_up("the web view's controller could not be made: " + hresult_text(hr));
    controller_ = ComPtr<wv2::ICoreWebView2Controller>::share(controller);
    if (FAILED(controller_->get_CoreWebView2(view_.put())) || !view_)
        return give_up("the web view's controller has no web view");

    ComPtr<wv2::ICoreWebView2Settings> settings;
    hr = view_->get_Settings(settings.put());
    if (FAILED(hr) || !settings) return give_up("the web view has no settings: " + hresult_text(hr));
    if (auto st = apply_settings(settings.get(), settings_); !st) return give_up(st.error().message);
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
    if (scripts_.empty()) return scripts_installed();
    std::weak_ptr<WebviewCore> weak = weak_from_this();
    auto done = make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        "page scripts installed", [weak](HRESULT result, LPCWSTR id) {
            if (auto self = weak.lock()) self->script_installed(result, id);
        });
    // One script: WebView2 promises no order among scripts added one by one,
    // and each part uses the bridge object an earlier part makes.
    hr = view_->AddScriptToExecuteOnDocumentCreated(widen(document_script(scripts_)).c_str(), done.get());
    if (FAILED(hr)) give_up("the page scripts were refused: " + hresult_text(hr));
}

void WebviewCore::script_installed(HRESULT hr, LPCWSTR id) {
    if (queue_.state() != CallQueue::State::Waiting) return;
    // A page without its scripts would run without a bridge: better none.
    if (FAILED(hr)) return give_up("the page scripts were not installed: " + hresult_text(hr));
    script_id_ = id != nullptr ? id : L"";
    scripts_installed();
}

void WebviewCore::scripts_installed() {
    // The engine is back: its page goes in front again.
    lost_page_.reset();
    if (recreating_) {
        // What recovery loads next is kept in the queue.
        recreating_ = false;
        queue_.open();
        return;
    }
    if (auto st = navigate(widen(start_url_)); !st) {
        fw::report_callback_failure("web view start address", st.error().message.c_str());
    }
    queue_.open();
    if (!ready_once_) {
        ready_once_ = true;
        host_.webview_ready();
    }
}

namespace {

class WebviewContent final : public WindowContent {
public:
    explicit WebviewContent(std::shared_ptr<WebviewCore> core) : core_(std::move(core)) {}

    void resize(const RECT& client) override {
        core_->resize_engine_lost(client);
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
    Status show_own_page(const std::string& html) override {
        return run([html = widen(html)](WebviewCore& core) { return core.show_own_page(html); });
    }
    Status recreate_engine() override {
        // A web view that never was cannot be made again; one that was, can,
        // also after an earlier attempt failed.
        if (!core_->ready_once()) return fail("the web view could not be created");
        return core_->recreate();
    }
    Status show_engine_lost(const fw::OwnPageText& words, const std::string& retry,
                            const std::string&) override {
        return core_->show_engine_lost(words, retry);
    }
    bool webview_pending() const override { return core_->pending(); }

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

std::string document_script(const std::vector<fw::PageScript>& scripts) {
    std::string text = "if (window.top === window) {\n";
    for (const auto& script : scripts) {
        // As if each were a script of its own: one that throws does not keep
        // the next from running. The closing brace on a line of its own: a
        // part may end in a line comment.
        text += "try {\n" + script.text + "\n} catch (e) { console.error(e); }\n";
    }
    return text + "}\n";
}

Result<std::unique_ptr<WindowContent>> make_webview(HWND window, const fw::WindowConfig& config,
                                                    const std::vector<fw::PageScript>& scripts,
                                                    fw::WebviewHost& host, const WebviewOptions& options) {
    auto core = std::make_shared<WebviewCore>(window, config, scripts, host);
    if (auto st = core->start(options, config.browser_extensions); !st) return std::unexpected(st.error());
    return std::make_unique<WebviewContent>(std::move(core));
}

}  // namespace tamo::platform::win32
