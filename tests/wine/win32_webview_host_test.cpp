// The WebView2 host driven through in-process stand-ins for the browser's
// environment, controller, web view and settings (tests/wine/webview_stubs.hpp):
// what it asks of WebView2 and in which order, the calls it keeps until the
// web view is ready, and what the web view's events become for the window's
// WebviewHost. What a real runtime does with these calls is not shown here.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drop_fakes.hpp"
#include "framework/platform_host.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "webview_fakes.hpp"
#include "webview_stubs.hpp"

namespace tamo::platform::win32::testing {
namespace {

// What the host asked of the browser, in order.
using Log = std::vector<std::string>;

class FakeSettings final : public StubSettings {
public:
    // Answers for every settings interface up to Settings6.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const IID* known[] = {&iid_of<IUnknown>(),
                              &iid_of<ICoreWebView2Settings>(),
                              &iid_of<ICoreWebView2Settings2>(),
                              &iid_of<ICoreWebView2Settings3>(),
                              &iid_of<ICoreWebView2Settings4>(),
                              &iid_of<ICoreWebView2Settings5>(),
                              &iid_of<ICoreWebView2Settings6>()};
        for (const IID* k : known) {
            if (IsEqualIID(iid, *k)) {
                *out = static_cast<ICoreWebView2Settings6*>(this);
                AddRef();
                return S_OK;
            }
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    ULONG references = 1;

#define TAMO_SETTING(name)                                      \
    HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { \
        if (refused == #name) return E_ACCESSDENIED;            \
        values[#name] = value != FALSE;                         \
        return S_OK;                                            \
    }
    TAMO_SETTING(IsScriptEnabled)
    TAMO_SETTING(IsWebMessageEnabled)
    TAMO_SETTING(AreDefaultScriptDialogsEnabled)
    TAMO_SETTING(IsStatusBarEnabled)
    TAMO_SETTING(AreDevToolsEnabled)
    TAMO_SETTING(AreDefaultContextMenusEnabled)
    TAMO_SETTING(AreHostObjectsAllowed)
    TAMO_SETTING(IsZoomControlEnabled)
    TAMO_SETTING(IsBuiltInErrorPageEnabled)
    TAMO_SETTING(AreBrowserAcceleratorKeysEnabled)
    TAMO_SETTING(IsPasswordAutosaveEnabled)
    TAMO_SETTING(IsGeneralAutofillEnabled)
    TAMO_SETTING(IsPinchZoomEnabled)
    TAMO_SETTING(IsSwipeNavigationEnabled)
#undef TAMO_SETTING

    std::map<std::string, bool> values;
    std::string refused;  // the one setting whose put fails
};

class FakePermissionRequest final : public ICoreWebView2PermissionRequestedEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2PermissionRequestedEventArgs);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
        return copy_out(L"https://chat.tamoapp.ru/", out);
    }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
        *out = kind;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        *out = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
        *out = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        state = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class FakeWebView final : public StubWebView {
public:
    explicit FakeWebView(Log& log) : log_(log) {}
    TAMO_TEST_COM_OBJECT(ICoreWebView2);

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
        settings.AddRef();
        *out = &settings;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return copy_out(source, out); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        log_.push_back("navigate " + narrow(uri));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        log_.push_back("script " + narrow(script));
        script_done.push_back(
            ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        log_.push_back("execute " + narrow(script) + (handler == nullptr ? "" : " with a handler"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        log_.push_back("filter " + narrow(uri) + " " + std::to_string(context));
        return S_OK;
    }

#define TAMO_EVENT(name)                                                             \
    HRESULT STDMETHODCALLTYPE add_##name(ICoreWebView2##name##EventHandler* handler, \
                                         EventRegistrationToken* token) override {   \
        name = ComPtr<ICoreWebView2##name##EventHandler>::share(handler);            \
        token->value = ++last_token;                                                 \
        added[token->value] = #name;                                                 \
        return S_OK;                                                                 \
    }                                                                                \
    HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken token) override { \
        if (added[token.value] == #name) removed.push_back(token.value);             \
        name.reset();                                                                \
        return S_OK;                                                                 \
    }                                                                                \
    ComPtr<ICoreWebView2##name##EventHandler> name
    TAMO_EVENT(NavigationStarting);
    TAMO_EVENT(ContentLoading);
    TAMO_EVENT(SourceChanged);
    TAMO_EVENT(NavigationCompleted);
    TAMO_EVENT(NewWindowRequested);
    TAMO_EVENT(WebMessageReceived);
    TAMO_EVENT(WebResourceRequested);
    TAMO_EVENT(PermissionRequested);
    TAMO_EVENT(ProcessFailed);
#undef TAMO_EVENT

    FakeSettings settings;
    std::wstring source;
    std::vector<ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>> script_done;
    std::int64_t last_token = 100;
    std::map<std::int64_t, std::string> added;
    std::vector<std::int64_t> removed;

private:
    Log& log_;
};

class FakeController final : public StubController {
public:
    FakeController(Log& log, FakeWebView& view) : log_(log), view_(view) {}
    TAMO_TEST_COM_OBJECT(ICoreWebView2Controller);

    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        log_.push_back(visible ? "visible" : "hidden");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        log_.push_back("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
                       std::to_string(bounds.bottom - bounds.top));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        log_.push_back("focus " + std::to_string(reason));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        log_.push_back("moved");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        log_.push_back("close");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
        view_.AddRef();
        *out = &view_;
        return S_OK;
    }

private:
    Log& log_;
    FakeWebView& view_;
};

class FakeBrowserEnvironment final : public ICoreWebView2Environment {
public:
    explicit FakeBrowserEnvironment(Log& log) : log_(log) {}
    TAMO_TEST_COM_OBJECT(ICoreWebView2Environment);
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        log_.push_back("controller");
        parent_window = parent;
        controller_done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream*, int status, LPCWSTR, LPCWSTR,
                                                        ICoreWebView2WebResourceResponse** out) override {
        log_.push_back("response " + std::to_string(status));
        response.AddRef();
        *out = &response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

    FakeResponse response;
    HWND parent_window = nullptr;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> controller_done;

private:
    Log& log_;
};

class FakeNavigationStarting final : public ICoreWebView2NavigationStartingEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2NavigationStartingEventArgs);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        *out = user;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
        *out = redirected;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
        *out = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
        *out = 1;
        return S_OK;
    }
    std::wstring uri;
    BOOL user = FALSE;
    BOOL redirected = FALSE;
    BOOL cancel = FALSE;
};

class FakeSourceChanged final : public ICoreWebView2SourceChangedEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2SourceChangedEventArgs);
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* out) override {
        *out = new_document;
        return S_OK;
    }
    BOOL new_document = FALSE;
};

class FakeNewWindow final : public ICoreWebView2NewWindowRequestedEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2NewWindowRequestedEventArgs);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
        new_window_set = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
        *out = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
        *out = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }
    std::wstring uri;
    BOOL handled = FALSE;
    bool new_window_set = false;
};

class FakeWebMessage final : public ICoreWebView2WebMessageReceivedEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2WebMessageReceivedEventArgs);
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return copy_out(source, out); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
        if (!text) {
            *out = nullptr;
            return E_INVALIDARG;
        }
        return copy_out(*text, out);
    }
    std::wstring source;
    std::optional<std::wstring> text;
};

#undef TAMO_TEST_COM_OBJECT

// The one browser the entry point below hands out.
struct FakeBrowser {
    Log log;
    FakeWebView view{log};
    FakeController controller{log, view};
    FakeBrowserEnvironment environment{log};
    std::wstring user_data;
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> environment_done;
};
FakeBrowser* browser = nullptr;

HRESULT STDAPICALLTYPE
fake_create_environment(PCWSTR browser_folder, PCWSTR user_data, ICoreWebView2EnvironmentOptions* options,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    browser->log.push_back(browser_folder == nullptr ? "environment" : "environment with a browser folder");
    browser->user_data = user_data;
    browser->options = ComPtr<ICoreWebView2EnvironmentOptions>::share(options);
    browser->environment_done =
        ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    return S_OK;
}

class RecordingApp final : public fw::PlatformHost {
public:
    void on_ipc_request(const fw::WebviewSource& from, fw::HttpRequest request,
                        std::function<void(fw::HttpResponse)> respond) override {
        requests.emplace_back(from, std::move(request));
        respond(fw::HttpResponse{202, {}, "taken"});
    }
    void on_ipc_message(const fw::WebviewSource& from, std::string message) override {
        messages.emplace_back(from, std::move(message));
    }
    void on_page_load(const std::string& label) override { events.push_back("load " + label); }
    void on_window_event(const std::string&, fw::WindowEvent&) override {}
    void on_menu_event(const std::string&) override {}
    void on_tray_event(const std::string&, const fw::TrayEvent&) override {}
    void on_page_loaded(const std::string& label, const std::string& url) override {
        events.push_back("loaded " + label + " " + url);
    }
    bool on_navigation_request(const std::string&, const fw::NavigationRequest& request) override {
        navigations.push_back(request);
        return request.url.rfind("https://chat.tamoapp.ru/", 0) == 0;
    }
    void on_new_window_request(const std::string&, const std::string& url, std::optional<bool>) override {
        events.push_back("new window " + url);
    }
    void on_drag(const std::string&, const fw::DragEvent& event) override { drags.push_back(event); }
    bool on_media_request(const std::string&, const std::string& page_url) override {
        return page_url.rfind("https://chat.tamoapp.ru/", 0) == 0;
    }
    void on_webview_failed(const std::string& label, const std::string& error) override {
        failures.push_back(label + ": " + error);
    }

    std::vector<std::string> failures;

    std::vector<std::string> events;
    std::vector<fw::NavigationRequest> navigations;
    std::vector<std::pair<fw::WebviewSource, std::string>> messages;
    std::vector<std::pair<fw::WebviewSource, fw::HttpRequest>> requests;
    std::vector<fw::DragEvent> drags;
};

class WebviewHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        browser = &fake;
        sink.set(&app);
        window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        config.url = *Url::parse("https://chat.tamoapp.ru/");
        config.devtools = true;
    }
    void TearDown() override {
        content.reset();
        if (window != nullptr) DestroyWindow(window);
        browser = nullptr;
    }

    void make(std::vector<fw::PageScript> scripts) {
        auto made =
            make_webview(window, config, scripts, host,
                         WebviewOptions{"ru.tamoapp.tamo.test", "--a=1 --b", &fake_create_environment});
        ASSERT_TRUE(made);
        content = std::move(*made);
    }
    // Environment, then controller, as the browser reports them.
    void create() {
        ASSERT_TRUE(fake.environment_done);
        fake.environment_done->Invoke(S_OK, &fake.environment);
        ASSERT_TRUE(fake.environment.controller_done);
        fake.environment.controller_done->Invoke(S_OK, &fake.controller);
    }
    void ready() {
        create();
        for (auto& done : fake.view.script_done) done->Invoke(S_OK, L"id");
        fake.log.clear();
    }

    FakeBrowser fake;
    RecordingApp app;
    fw::HostSink sink;
    fw::WebviewHost host{sink, "main"};
    fw::WindowConfig config;
    HWND window = nullptr;
    std::unique_ptr<WindowContent> content;
};

TEST_F(WebviewHostTest, CallsBeforeTheWebViewExistsWaitAndFollowTheStartAddressInOrder) {
    make({{"channel", "A()"}, {"bridge", "B()"}});
    ASSERT_TRUE(content->navigate("https://chat.tamoapp.ru/?chat=abc"));
    ASSERT_TRUE(content->evaluate_script("s1()"));
    content->focus();
    content->resize(RECT{0, 0, 40, 30});
    content->set_visible(true);
    content->window_moved();
    EXPECT_EQ(fake.log, (Log{"environment"}));

    fake.environment_done->Invoke(S_OK, &fake.environment);
    EXPECT_EQ(fake.environment.parent_window, window);
    fake.environment.controller_done->Invoke(S_OK, &fake.controller);
    RECT client{};
    GetClientRect(window, &client);
    const std::string bounds = "bounds " + std::to_string(client.right) + "x" + std::to_string(client.bottom);
    // Settings, size, visibility (the window is hidden), the IPC filter and
    // the page scripts in order, and no navigation before every script is in.
    EXPECT_EQ(fake.log,
              (Log{"environment", "controller", bounds, "hidden", "filter http://tamoipc.localhost/* 0",
                   "script " + document_script({{"channel", "A()"}, {"bridge", "B()"}})}));

    ASSERT_EQ(fake.view.script_done.size(), 1u);
    fake.view.script_done[0]->Invoke(S_OK, L"1");
    EXPECT_EQ(Log(fake.log.begin() + 6, fake.log.end()),
              (Log{"navigate https://chat.tamoapp.ru/", "navigate https://chat.tamoapp.ru/?chat=abc",
                   "execute s1()", "focus 0", "bounds 40x30", "visible", "moved"}));

    // From now on at once.
    fake.log.clear();
    ASSERT_TRUE(content->evaluate_script("s2()"));
    content->set_visible(false);
    EXPECT_EQ(fake.log, (Log{"execute s2()", "hidden"}));
}

TEST_F(WebviewHostTest, TheBrowserGetsTheShellsOptionsAndTheWindowsSettings) {
    make({});
    ASSERT_TRUE(fake.options);
    CoString arguments;
    ASSERT_EQ(fake.options->get_AdditionalBrowserArguments(arguments.put()), S_OK);
    EXPECT_EQ(arguments.view(), L"--a=1 --b");
    CoString version;
    ASSERT_EQ(fake.options->get_TargetCompatibleBrowserVersion(version.put()), S_OK);
    EXPECT_EQ(version.view(), L"143.0.3650.58");
    const std::wstring tail = L"\\ru.tamoapp.tamo.test";
    ASSERT_GT(fake.user_data.size(), tail.size());
    EXPECT_EQ(fake.user_data.substr(fake.user_data.size() - tail.size()), tail);

    ready();
    const std::map<std::string, bool> expected = {
        {"IsScriptEnabled", true},
        {"IsWebMessageEnabled", true},
        {"AreDefaultScriptDialogsEnabled", true},
        {"IsStatusBarEnabled", false},
        {"AreDevToolsEnabled", true},
        {"AreDefaultContextMenusEnabled", true},
        {"AreHostObjectsAllowed", false},
        {"IsZoomControlEnabled", false},
        {"IsBuiltInErrorPageEnabled", true},
        {"IsPasswordAutosaveEnabled", false},
        {"IsGeneralAutofillEnabled", false},
        {"IsPinchZoomEnabled", false},
        {"IsSwipeNavigationEnabled", false},
    };
    // Browser accelerator keys are left alone.
    EXPECT_EQ(fake.view.settings.values, expected);
}

// Every step after the content was handed out: its failure reaches the
// window's host once, with the step's text, nothing is navigated, the
// browser is let go and the content's calls fail.
TEST_F(WebviewHostTest, AFailedStepTellsTheHostWhichAndTheWindowGetsNoPage) {
    struct Case {
        const char* step;
        std::function<void()> fail;
        std::string reported;
    };
    const Case cases[] = {
        {"environment", [this] { fake.environment_done->Invoke(E_ABORT, nullptr); },
         "main: the web view's environment could not be created: "},
        {"controller",
         [this] {
             fake.environment_done->Invoke(S_OK, &fake.environment);
             fake.environment.controller_done->Invoke(E_ABORT, nullptr);
         },
         "main: the web view's controller could not be made: "},
        {"setting",
         [this] {
             fake.view.settings.refused = "IsStatusBarEnabled";
             create();
         },
         "main: the web view setting IsStatusBarEnabled was refused: "},
        {"page scripts",
         [this] {
             create();
             fake.view.script_done[0]->Invoke(E_ABORT, nullptr);
         },
         "main: the page scripts were not installed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        fake.log.clear();
        app.failures.clear();
        fake.view.settings.refused.clear();
        fake.view.script_done.clear();
        make({{"channel", "A()"}});
        c.fail();
        ASSERT_EQ(app.failures.size(), 1u);
        EXPECT_EQ(app.failures[0].rfind(c.reported, 0), 0u) << app.failures[0];
        for (const auto& line : fake.log) EXPECT_EQ(line.rfind("navigate", 0), std::string::npos) << line;
        EXPECT_FALSE(content->navigate("https://chat.tamoapp.ru/"));
        content.reset();
        EXPECT_EQ(fake.environment.references, 1u);
    }
}

// A runtime without Settings9 is no failure: the newer setting is skipped.
TEST_F(WebviewHostTest, ASettingsInterfaceTheRuntimeDoesNotOfferIsSkipped) {
    make({});
    ready();
    EXPECT_TRUE(app.failures.empty());
    EXPECT_EQ(fake.view.settings.values.count("IsNonClientRegionSupportEnabled"), 0u);
    EXPECT_TRUE(content->navigate("https://chat.tamoapp.ru/"));
}

// The camera and microphone: the host's decision, given without asking the
// user; every other permission keeps the runtime's own answer.
TEST_F(WebviewHostTest, CameraAndMicrophoneFollowTheHostsDecision) {
    make({});
    ready();
    ASSERT_TRUE(fake.view.PermissionRequested);
    struct Case {
        const char* page;
        COREWEBVIEW2_PERMISSION_KIND kind;
        COREWEBVIEW2_PERMISSION_STATE state;
    };
    const Case cases[] = {
        {"https://chat.tamoapp.ru/c/1", COREWEBVIEW2_PERMISSION_KIND_CAMERA,
         COREWEBVIEW2_PERMISSION_STATE_ALLOW},
        {"https://chat.tamoapp.ru/c/1", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
         COREWEBVIEW2_PERMISSION_STATE_ALLOW},
        {"https://evil.example/", COREWEBVIEW2_PERMISSION_KIND_CAMERA, COREWEBVIEW2_PERMISSION_STATE_DENY},
        {"https://evil.example/", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE,
         COREWEBVIEW2_PERMISSION_STATE_DENY},
        {"https://chat.tamoapp.ru/c/1", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION,
         COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
        {"https://chat.tamoapp.ru/c/1", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS,
         COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.kind));
        host.page_load_started(c.page);
        FakePermissionRequest request;
        request.kind = c.kind;
        fake.view.PermissionRequested->Invoke(&fake.view, &request);
        EXPECT_EQ(request.state, c.state);
    }
}

TEST_F(WebviewHostTest, EventsReachTheWindowsHost) {
    make({});
    ready();
    auto* view = &fake.view;

    FakeNavigationStarting inside;
    inside.uri = L"https://chat.tamoapp.ru/c/1";
    inside.user = TRUE;
    view->NavigationStarting->Invoke(view, &inside);
    EXPECT_EQ(inside.cancel, FALSE);
    FakeNavigationStarting outside;
    outside.uri = L"https://elsewhere.example/";
    outside.redirected = TRUE;
    view->NavigationStarting->Invoke(view, &outside);
    EXPECT_EQ(outside.cancel, TRUE);
    ASSERT_EQ(app.navigations.size(), 2u);
    EXPECT_EQ(app.navigations[0].main_frame, std::optional<bool>(true));
    EXPECT_TRUE(app.navigations[0].user_gesture);
    EXPECT_FALSE(app.navigations[0].redirect);
    EXPECT_FALSE(app.navigations[1].user_gesture);
    EXPECT_TRUE(app.navigations[1].redirect);

    // The commit is the new document; a same-document change only moves the
    // address; a new-document source change waits for its commit.
    view->source = L"https://chat.tamoapp.ru/c/1";
    FakeSourceChanged new_document;
    new_document.new_document = TRUE;
    view->SourceChanged->Invoke(view, &new_document);
    EXPECT_EQ(host.page_url(), "");
    view->ContentLoading->Invoke(view, nullptr);
    EXPECT_EQ(host.page_url(), "https://chat.tamoapp.ru/c/1");
    view->source = L"https://chat.tamoapp.ru/c/1#m5";
    FakeSourceChanged same_document;
    view->SourceChanged->Invoke(view, &same_document);
    EXPECT_EQ(host.page_url(), "https://chat.tamoapp.ru/c/1#m5");
    view->NavigationCompleted->Invoke(view, nullptr);
    EXPECT_EQ(app.events,
              (std::vector<std::string>{"load main", "loaded main https://chat.tamoapp.ru/c/1#m5"}));

    FakeNewWindow popup;
    popup.uri = L"https://elsewhere.example/x";
    view->NewWindowRequested->Invoke(view, &popup);
    EXPECT_EQ(popup.handled, TRUE);
    EXPECT_FALSE(popup.new_window_set);
    EXPECT_EQ(app.events.back(), "new window https://elsewhere.example/x");

    FakeWebMessage message;
    message.source = L"https://chat.tamoapp.ru/c/1";
    message.text = L"{\"cmd\":\"x\"}";
    view->WebMessageReceived->Invoke(view, &message);
    FakeWebMessage not_text;
    not_text.source = L"https://chat.tamoapp.ru/c/1";
    view->WebMessageReceived->Invoke(view, &not_text);
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(app.messages[0].second, "{\"cmd\":\"x\"}");
    EXPECT_EQ(app.messages[0].first.frame_origin, std::optional<std::string>("https://chat.tamoapp.ru"));
    EXPECT_EQ(app.messages[0].first.main_frame, std::optional<bool>(true));
}

TEST_F(WebviewHostTest, IpcRequestsReachTheHostAndAreAnsweredThroughTheBrowsersEnvironment) {
    make({});
    ready();
    host.page_load_started("https://chat.tamoapp.ru/");
    FakeRequestedArgs args;
    args.request.uri = L"http://tamoipc.localhost/plugin%3Aevent%7Clisten";
    args.request.method = L"POST";
    args.request.body = std::string("{}");
    args.request.headers.iterator.headers = {{L"Origin", L"https://chat.tamoapp.ru"}};
    ASSERT_TRUE(fake.view.WebResourceRequested);
    fake.view.WebResourceRequested->Invoke(&fake.view, &args);
    ASSERT_EQ(app.requests.size(), 1u);
    EXPECT_EQ(app.requests[0].second.url, "http://tamoipc.localhost/plugin%3Aevent%7Clisten");
    EXPECT_EQ(app.requests[0].second.body, "{}");
    EXPECT_EQ(app.requests[0].first.frame_origin, std::optional<std::string>("https://chat.tamoapp.ru"));
    EXPECT_EQ(app.requests[0].first.page_url, "https://chat.tamoapp.ru/");
    EXPECT_EQ(fake.log, (Log{"response 202"}));
    EXPECT_EQ(args.put, &fake.environment.response);
    EXPECT_EQ(args.deferral.completions, 1);
}

TEST_F(WebviewHostTest, ClosingTheContentRemovesEveryHandlerAndClosesTheController) {
    make({});
    ready();
    const auto added = fake.view.added;
    ASSERT_FALSE(added.empty());
    content.reset();
    std::vector<std::int64_t> expected;
    for (const auto& [token, name] : added) expected.push_back(token);
    auto removed = fake.view.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(fake.log.back(), "close");
    // Nothing of the browser's is held any more.
    EXPECT_EQ(fake.controller.references, 1u);
    EXPECT_EQ(fake.environment.references, 1u);
}

TEST_F(WebviewHostTest, AWindowGoneBeforeItsControllerClosesTheLateOne) {
    make({});
    fake.environment_done->Invoke(S_OK, &fake.environment);
    content.reset();
    fake.environment.controller_done->Invoke(S_OK, &fake.controller);
    EXPECT_EQ(fake.log.back(), "close");
    EXPECT_TRUE(fake.view.added.empty());
}

// --- File drag and drop ------------------------------------------------------

// The drop target OLE has on record for a window (the window property OLE
// keeps it under, on Windows and in Wine alike); null when there is none.
IDropTarget* registered_target(HWND window) {
    return static_cast<IDropTarget*>(GetPropW(window, L"OleDropTargetInterface"));
}

std::string describe(const fw::DragEvent& event) {
    static const char* const kinds[] = {"enter", "over", "drop", "leave"};
    std::string text = kinds[static_cast<int>(event.kind)];
    for (const auto& path : event.paths) text += " [" + path + "]";
    return text + " @" + std::to_string(event.x) + "," + std::to_string(event.y);
}

// The browser's windows in the shell's window, as the controller makes them:
// one inside the other, each with the browser's own drop target.
class WebviewDropTest : public WebviewHostTest {
protected:
    void SetUp() override {
        WebviewHostTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        outer = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        inner = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, outer, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(outer, nullptr);
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(RegisterDragDrop(outer, &outer_own), S_OK);
        ASSERT_EQ(RegisterDragDrop(inner, &inner_own), S_OK);
    }
    void TearDown() override {
        content.reset();
        for (HWND w : {inner, outer}) (void)RevokeDragDrop(w);
        WebviewHostTest::TearDown();
        OleUninitialize();
    }

    // Where a point of the window's client area is on the screen.
    POINTL screen(LONG x, LONG y) const {
        POINT point{x, y};
        ClientToScreen(window, &point);
        return POINTL{point.x, point.y};
    }
    // The same point as the framework takes it.
    std::string logical(LONG x, LONG y) const {
        const double scale = GetDpiForWindow(window) / 96.0;
        return std::to_string(x / scale) + "," + std::to_string(y / scale);
    }

    HWND outer = nullptr;
    HWND inner = nullptr;
    CountingDropTarget outer_own;
    CountingDropTarget inner_own;
};

TEST_F(WebviewDropTest, TheShellsTargetReplacesTheBrowsersOnEveryWindowAndReportsEachStepAsCopy) {
    make({});
    ready();
    // The browser's own were revoked (OLE let go of them) and one target of
    // the shell's is on record for both windows.
    EXPECT_EQ(outer_own.references, 1u);
    EXPECT_EQ(inner_own.references, 1u);
    IDropTarget* ours = registered_target(outer);
    ASSERT_NE(ours, nullptr);
    EXPECT_NE(ours, static_cast<IDropTarget*>(&outer_own));
    EXPECT_EQ(registered_target(inner), ours);
    CountingDropTarget late;
    EXPECT_EQ(RegisterDragDrop(inner, &late), DRAGDROP_E_ALREADYREGISTERED);

    // Copy whatever the source offers, at every step.
    FileData files({L"C:\\Users\\u\\report.pdf", L"C:\\Users\\u\\Фото 2024\\снег ☃.jpg"});
    const std::vector<std::string> paths = {"C:\\Users\\u\\report.pdf",
                                            "C:\\Users\\u\\Фото 2024\\снег ☃.jpg"};
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(ours->DragEnter(&files, MK_LBUTTON, screen(10, 20), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(ours->DragOver(MK_LBUTTON, screen(30, 45), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(ours->DragLeave(), S_OK);
    effect = DROPEFFECT_LINK;
    EXPECT_EQ(ours->DragEnter(&files, 0, screen(1, 2), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(ours->Drop(&files, 0, screen(150, 100), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});

    std::vector<std::string> seen;
    for (const auto& drag : app.drags) seen.push_back(describe(drag));
    const std::string both = " [" + paths[0] + "] [" + paths[1] + "]";
    EXPECT_EQ(seen,
              (std::vector<std::string>{"enter" + both + " @" + logical(10, 20), "over @" + logical(30, 45),
                                        "leave @0.000000,0.000000", "enter" + both + " @" + logical(1, 2),
                                        "drop" + both + " @" + logical(150, 100)}));
    EXPECT_EQ(outer_own.calls + inner_own.calls, 0) << "the browser's own target saw the drag";
    EXPECT_EQ(files.references, 1u) << "a medium or the data object was kept";
}

TEST_F(WebviewDropTest, OursIsRevokedWithTheWebViewAndADragStillUnderWayReachesNobody) {
    make({});
    ready();
    auto ours = ComPtr<IDropTarget>::share(registered_target(outer));
    ASSERT_TRUE(ours);
    content.reset();
    EXPECT_EQ(registered_target(outer), nullptr);
    EXPECT_EQ(registered_target(inner), nullptr);

    FileData files({L"C:\\a.txt"});
    DWORD effect = DROPEFFECT_MOVE;
    EXPECT_EQ(ours->Drop(&files, 0, screen(5, 5), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_TRUE(app.drags.empty());
}

TEST_F(WebviewDropTest, AWindowWithoutFileDropsLeavesTheBrowsersOwnTargets) {
    config.drag_drop = false;
    make({});
    ready();
    EXPECT_EQ(registered_target(outer), static_cast<IDropTarget*>(&outer_own));
    EXPECT_EQ(registered_target(inner), static_cast<IDropTarget*>(&inner_own));
    content.reset();
    EXPECT_EQ(registered_target(outer), static_cast<IDropTarget*>(&outer_own));
}

TEST(DraggedFiles, NoneWhereTheDragCarriesNoFiles) {
    EXPECT_TRUE(dragged_files(nullptr).empty());
    FileData empty_list({});
    EXPECT_TRUE(dragged_files(&empty_list).empty());
    FileData text({L"C:\\a.txt"});
    text.offers_files = false;
    EXPECT_TRUE(dragged_files(&text).empty());
    EXPECT_EQ(text.gets, 1);
}

}  // namespace
}  // namespace tamo::platform::win32::testing
