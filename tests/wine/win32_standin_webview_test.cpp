// The stand-in WebView2 runtime (stand_in_webview_loader.cpp) driven the way
// a host drives the real one, through our own declarations: environment with
// options, controller, settings, scripts, navigation, then the scripted page
// (requests answered under a deferral, messages, page navigations, a new
// window), checked against the record it writes.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "stand_in_webview.hpp"
#include "stand_in_webview_host_support.hpp"
#include "stand_in_webview_record.hpp"
#include "startup_test_support.hpp"

namespace tamo::platform::win32::testing {
namespace {

using namespace wv2;

// Generous: a deadline only for a stand-in that stops answering.
constexpr DWORD kPatienceMs = 30000;

// The host's environment options.
using OptionsBase = ComObject<class Options, ICoreWebView2EnvironmentOptions,
                              ICoreWebView2EnvironmentOptions2, ICoreWebView2EnvironmentOptions3,
                              ICoreWebView2EnvironmentOptions4, ICoreWebView2EnvironmentOptions6>;
class Options final : public OptionsBase {
public:
    Options() = default;

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy(arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return set(arguments, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return set(language, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy(target_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return set(target_version, value);
    }
    // The next three options are fixed: the getter answers a constant and the setter refuses with
    // E_NOTIMPL. The first test expects these constants in the environment line as false, true and
    // false, so a changed value here has to be changed there too.
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) override {
        *value = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) override {
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL) override { return E_NOTIMPL; }
    // No custom schemes: a zero count goes with a null list, so the caller has nothing to walk or
    // free. The record shows this as "customSchemeRegistrations":0.
    HRESULT STDMETHODCALLTYPE
    GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** list) override {
        *count = 0;
        *list = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32,
                                                           ICoreWebView2CustomSchemeRegistration**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
        *value = extensions ? TRUE : FALSE;
        return S_OK;
    }
    // Any nonzero BOOL counts as on, so the getter answers exactly TRUE or FALSE whatever number
    // was put.
    HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
        extensions = value != FALSE;
        return S_OK;
    }

    std::wstring arguments;
    std::wstring language;
    std::wstring target_version;
    bool extensions = true;

private:
    // The base needs this to reach the private destructor. Code outside the class and its base
    // cannot delete an Options or put one on the stack, which would bypass the reference count.
    friend OptionsBase;
    ~Options() = default;
    // Makes a new string on every call and gives up ownership with release(), so the caller frees
    // what it receives and the field stays as it was.
    static HRESULT copy(const std::wstring& text, LPWSTR* out) {
        *out = CoString::copy_of(text).release();
        return S_OK;
    }
    // Takes its own copy, so the caller's buffer may go away after the call. The value must point
    // to a terminated string.
    static HRESULT set(std::wstring& text, LPCWSTR value) {
        text = value;
        return S_OK;
    }
};

// Runs this thread's messages until `done` holds or the stand-in stops
// answering.
bool pump_until(const std::function<bool()>& done) {
    // The elapsed time is an unsigned difference, so it stays right when the tick count wraps: a
    // start of 0xFFFFFFF0 and a present count of 0x10 give 0x20, which is 32 ms.
    const DWORD start = GetTickCount();
    // The condition is tested before any message is taken, so one that already holds returns true
    // without dispatching anything. It runs on this thread between batches of messages and may do
    // work of its own, as the first test does when it answers requests there.
    while (!done()) {
        if (GetTickCount() - start > kPatienceMs) return false;
        // Wakes for new input or after 50 ms. The timeout matters for conditions that no message
        // announces, such as a line appearing in the record file; without it the loop could sleep
        // past both the condition and the deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        // Empties the queue before waiting again, because the wait above wakes for new input and
        // not for messages an earlier call has already looked at. The null window takes messages
        // for every window of this thread as well as those posted to the thread itself.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// A JSON string of ASCII text, as the record writes it.
std::string json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Quotes and backslashes get a backslash in front, so the path C:\Temp becomes "C:\\Temp"
        // with its quotes. Control characters are not escaped, which is enough for the folder path
        // this is used on.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One run: a scratch folder with the record and the script, the variables
// set, the loader loaded from "with-loader", a parent window.
class StandIn {
public:
    explicit StandIn(const std::string& script, const std::wstring& without = L"",
                     const std::wstring& fail = L"")
        : folder_(scratch_folder()),
          log_variable_(kStandInWebViewLogVariable, folder_ + L"\\record.jsonl"),
          script_variable_(kStandInWebViewScriptVariable, folder_ + L"\\page.txt"),
          without_variable_(kStandInWebViewWithoutVariable, without),
          fail_variable_(kStandInWebViewFailVariable, fail) {
        write(folder_ + L"\\page.txt", script);
        // The flag goes with a full path and makes Windows look for the DLL's own dependencies
        // starting from the DLL's folder instead of the test program's.
        module_ = LoadLibraryExW((test_folder() + L"\\with-loader\\" + kStandInWebViewLoaderDll).c_str(),
                                 nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module_ == nullptr) throw std::runtime_error("cannot load the stand-in loader");
        create_ = loader_function<CreateCoreWebView2EnvironmentWithOptionsFunction>(
            GetProcAddress(module_, kCreateCoreWebView2EnvironmentWithOptions));
        if (create_ == nullptr)
            throw std::runtime_error("the stand-in has no CreateCoreWebView2EnvironmentWithOptions");
        // STATIC is a class Windows provides, so none has to be registered. The window is created
        // without WS_VISIBLE and stays hidden; it serves as the parent handle for controllers. A
        // window can be destroyed only by the thread that created it, so a StandIn must be built
        // and destroyed on the same thread.
        parent_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    // A copy would destroy the same window and delete the same folder a second time.
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    // Both files go before the folder, since RemoveDirectoryW removes only an empty one. The
    // variables are members, so they are still set while this body runs and are undone after it.
    ~StandIn() {
        DestroyWindow(parent_);
        DeleteFileW((folder_ + L"\\record.jsonl").c_str());
        DeleteFileW((folder_ + L"\\page.txt").c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    const std::wstring& folder() const { return folder_; }
    HWND parent() const { return parent_; }
    CreateCoreWebView2EnvironmentWithOptionsFunction create() const { return create_; }

    std::vector<std::string> record() const { return stand_in_webview_record(folder_ + L"\\record.jsonl"); }
    bool recorded(const std::string& line) const {
        return stand_in_webview_recorded(folder_ + L"\\record.jsonl", line);
    }

    // An environment from default options, through the message loop.
    ComPtr<ICoreWebView2Environment> environment(HRESULT* status = nullptr) {
        ComPtr<ICoreWebView2Environment> environment;
        // Kept apart from the pointer because a failing run calls the handler with no environment;
        // waiting for the pointer would then last until the deadline.
        bool called = false;
        HRESULT result = E_FAIL;
        const auto handler = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&](HRESULT error, ICoreWebView2Environment* created) {
                called = true;
                result = error;
                // The pointer passed to a handler is borrowed for the length of the call, so share
                // takes a reference of its own for use afterwards.
                environment = ComPtr<ICoreWebView2Environment>::share(created);
                return S_OK;
            });
        const HRESULT started = create_(nullptr, folder_.c_str(), nullptr, handler.get());
        // Returns without pumping: a call that was refused at once has no completion to wait for,
        // and the loop would run into its deadline.
        if (FAILED(started)) {
            if (status != nullptr) *status = started;
            return {};
        }
        EXPECT_TRUE(pump_until([&] { return called; }));
        if (status != nullptr) *status = result;
        return environment;
    }

    // Works like environment(), except that the call itself is expected to succeed every time; a
    // failure the test asked for comes through the handler. `environment` must not be null, and
    // the controller gets the hidden parent window.
    ComPtr<ICoreWebView2Controller> controller(ICoreWebView2Environment* environment,
                                               HRESULT* status = nullptr) {
        ComPtr<ICoreWebView2Controller> controller;
        bool called = false;
        HRESULT result = E_FAIL;
        const auto handler = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [&](HRESULT error, ICoreWebView2Controller* created) {
                called = true;
                result = error;
                controller = ComPtr<ICoreWebView2Controller>::share(created);
                return S_OK;
            });
        EXPECT_EQ(environment->CreateCoreWebView2Controller(parent_, handler.get()), S_OK);
        EXPECT_TRUE(pump_until([&] { return called; }));
        if (status != nullptr) *status = result;
        return controller;
    }

private:
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for runs within one process, giving names such as tamo-standin-webview-4321-2. GetTempPathW
    // ends its answer with a backslash, so none is added.
    static std::wstring scratch_folder() {
        static int runs = 0;
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring folder = std::wstring(temp) + L"tamo-standin-webview-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++runs);
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }
    // Binary mode writes the bytes as given; text mode would turn each \n into \r\n and leave a
    // stray \r at the end of the script's lines.
    static void write(const std::wstring& path, const std::string& text) {
        FILE* file = _wfopen(path.c_str(), L"wb");
        if (file == nullptr) throw std::runtime_error("cannot write " + narrow(path));
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    // Must stay declared before the variables: members are initialised in the order of
    // declaration, and two of the variables build their paths from this folder.
    std::wstring folder_;
    ScopedEnvironment log_variable_;
    ScopedEnvironment script_variable_;
    ScopedEnvironment without_variable_;
    ScopedEnvironment fail_variable_;
    HMODULE module_ = nullptr;
    CreateCoreWebView2EnvironmentWithOptionsFunction create_ = nullptr;
    HWND parent_ = nullptr;
};

// In a request line the origin is followed by headers, and `--` sets off the body, which may hold
// spaces. In a message `\s` stands for a space, so the host receives "hello world". The last
// request goes to an address outside the host's filter, to show that no event is raised for it.
constexpr char kPage[] =
    "# the page, once the first navigation has loaded\n"
    "request POST http://ipc.localhost/app_version https://chat.example Content-Type:application/json "
    "X-Call:7 -- {\"a\":\"b c\"}\n"
    "message https://chat.example/ hello\\sworld\n"
    "messagejson https://chat.example/ {\"x\":1}\n"
    "navigate https://elsewhere.example/ user\n"
    "navigate https://chat.example/next\n"
    "newwindow https://elsewhere.example/pop user\n"
    "request GET http://other.localhost/x -\n"
    "wait 10\n";

TEST(StandInWebView, AHostDrivesItFromOptionsToAScriptedRequestAnsweredUnderADeferral) {
    // A host's user interface thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    StandIn stand_in(kPage);
    ComPtr<Options> options = ComPtr<Options>::adopt(new Options);
    options->arguments = L"--disable-features=msSmartScreenProtection";
    options->language = L"ru-RU";
    options->target_version = L"143.0.3650.58";
    options->extensions = false;

    ComPtr<ICoreWebView2Environment> environment;
    const auto created = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT error, ICoreWebView2Environment* result) {
            EXPECT_EQ(error, S_OK);
            environment = ComPtr<ICoreWebView2Environment>::share(result);
            return S_OK;
        });
    // Calls the entry point directly because the helper environment() passes no options. The cast
    // picks the interface the parameter takes out of the several that Options implements.
    ASSERT_EQ(stand_in.create()(nullptr, stand_in.folder().c_str(),
                                static_cast<ICoreWebView2EnvironmentOptions*>(options.get()), created.get()),
              S_OK);
    // Asynchronous, as the real runtime: nothing before the loop runs.
    EXPECT_FALSE(environment);
    ASSERT_TRUE(pump_until([&] { return static_cast<bool>(environment); }));

    const auto controller = stand_in.controller(environment.get());
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->put_Bounds(RECT{0, 0, 640, 480}), S_OK);
    ASSERT_EQ(controller->put_IsVisible(TRUE), S_OK);
    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    // Each later settings interface extends the one before, so this one pointer reaches the old
    // switches as well as password autosave and the user agent, which the first
    // ICoreWebView2Settings does not have.
    const auto settings9 = settings.query<ICoreWebView2Settings9>();
    ASSERT_TRUE(settings9);
    EXPECT_EQ(settings9->put_AreDevToolsEnabled(FALSE), S_OK);
    EXPECT_EQ(settings9->put_IsStatusBarEnabled(FALSE), S_OK);
    EXPECT_EQ(settings9->put_IsPasswordAutosaveEnabled(FALSE), S_OK);
    // The quotes are there to test the record's escaping; the line is expected to hold "Tamo
    // \"test\"".
    EXPECT_EQ(settings9->put_UserAgent(L"Tamo \"test\""), S_OK);
    // Starts as FALSE so that a TRUE can come only from the getter. Web messages are therefore on
    // without being switched on, and reading the setting adds no line to the expected record.
    BOOL web_messages = FALSE;
    EXPECT_EQ(settings9->get_IsWebMessageEnabled(&web_messages), S_OK);
    EXPECT_TRUE(web_messages);

    // Filled by the completion handlers and compared only after the loop has run, so the test does
    // not depend on whether a handler is called during AddScriptToExecuteOnDocumentCreated or
    // later.
    std::vector<std::wstring> script_ids;
    for (const wchar_t* script : {L"window.__first = 1;", L"window.__second = \"two\";"}) {
        EXPECT_EQ(
            web_view->AddScriptToExecuteOnDocumentCreated(
                script,
                callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([&](HRESULT error,
                                                                                               LPCWSTR id) {
                    EXPECT_EQ(error, S_OK);
                    script_ids.emplace_back(id);
                    return S_OK;
                }).get()),
            S_OK);
    }

    // What the host sees, in order.
    std::vector<std::string> seen;
    std::vector<ComPtr<ICoreWebView2WebResourceRequestedEventArgs>> waiting;
    std::vector<ComPtr<ICoreWebView2Deferral>> deferrals;
    // Overwritten by one registration after another, because those handlers stay until the
    // controller closes. The message handler has a token of its own, since it is removed by that
    // token near the end.
    EventRegistrationToken token{};
    EXPECT_EQ(web_view->add_NavigationStarting(
                  callback<ICoreWebView2NavigationStartingEventHandler>(
                      [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                          CoString uri;
                          args->get_Uri(uri.put());
                          BOOL user = FALSE;
                          args->get_IsUserInitiated(&user);
                          const std::string address = narrow(std::wstring(uri.view()));
                          seen.push_back("starting " + address + (user ? " user" : ""));
                          // rfind from position 0 asks whether the address begins with the prefix.
                          // The script's navigation to elsewhere.example does not, so it is
                          // cancelled: the record says "cancelled":true and no source or loading
                          // event follows it.
                          if (address.rfind("https://chat.example/", 0) != 0) args->put_Cancel(TRUE);
                          return S_OK;
                      })
                      .get(),
                  &token),
              S_OK);
    EXPECT_EQ(web_view->add_SourceChanged(
                  callback<ICoreWebView2SourceChangedEventHandler>([&](ICoreWebView2* sender,
                                                                       ICoreWebView2SourceChangedEventArgs*) {
                      CoString source;
                      sender->get_Source(source.put());
                      seen.push_back("source " + narrow(std::wstring(source.view())));
                      return S_OK;
                  }).get(),
                  &token),
              S_OK);
    EXPECT_EQ(
        web_view->add_ContentLoading(
            callback<ICoreWebView2ContentLoadingEventHandler>([&](ICoreWebView2*,
                                                                  ICoreWebView2ContentLoadingEventArgs*) {
                seen.push_back("loading");
                return S_OK;
            }).get(),
            &token),
        S_OK);
    EXPECT_EQ(web_view->add_NavigationCompleted(
                  callback<ICoreWebView2NavigationCompletedEventHandler>(
                      [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                          BOOL success = FALSE;
                          args->get_IsSuccess(&success);
                          COREWEBVIEW2_WEB_ERROR_STATUS status{};
                          args->get_WebErrorStatus(&status);
                          // The cancelled navigation arrives here with success false and shows up
                          // in `seen` as "failed 14", right after its "starting" line.
                          seen.push_back(success ? "completed" : "failed " + std::to_string(status));
                          return S_OK;
                      })
                      .get(),
                  &token),
              S_OK);
    EventRegistrationToken message_token{};
    EXPECT_EQ(
        web_view->add_WebMessageReceived(
            callback<ICoreWebView2WebMessageReceivedEventHandler>(
                [&](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    CoString source;
                    CoString as_json;
                    CoString as_text;
                    args->get_Source(source.put());
                    args->get_WebMessageAsJson(as_json.put());
                    // Succeeds only when the page sent a string. For hello world the JSON form is
                    // "hello world" with quotes and the text form has none; for {"x":1} this call
                    // fails and the line ends in "not text".
                    const HRESULT text_status = args->TryGetWebMessageAsString(as_text.put());
                    seen.push_back("message " + narrow(std::wstring(source.view())) + " " +
                                   narrow(std::wstring(as_json.view())) +
                                   (SUCCEEDED(text_status) ? " text=" + narrow(std::wstring(as_text.view()))
                                                           : " not text"));
                    // Replying from inside the handler fixes the order in the record: the reply's
                    // line comes before the line of the message being delivered. Only the text
                    // message gets a reply, so the record holds just one.
                    if (SUCCEEDED(text_status)) sender->PostWebMessageAsString(L"reply");
                    return S_OK;
                })
                .get(),
            &message_token),
        S_OK);
    EXPECT_EQ(web_view->add_NewWindowRequested(
                  callback<ICoreWebView2NewWindowRequestedEventHandler>(
                      [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                          CoString uri;
                          args->get_Uri(uri.put());
                          seen.push_back("new window " + narrow(std::wstring(uri.view())));
                          // Marks the window as dealt with without supplying one, which the record
                          // shows as "handled":true with "newWindow":false.
                          args->put_Handled(TRUE);
                          return S_OK;
                      })
                      .get(),
                  &token),
              S_OK);
    EXPECT_EQ(web_view->add_WebResourceRequested(
                  callback<ICoreWebView2WebResourceRequestedEventHandler>(
                      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                          ComPtr<ICoreWebView2WebResourceRequest> request;
                          args->get_Request(request.put());
                          CoString uri;
                          CoString method;
                          request->get_Uri(uri.put());
                          request->get_Method(method.put());
                          std::string line = "request " + narrow(std::wstring(method.view())) + " " +
                                             narrow(std::wstring(uri.view()));
                          ComPtr<ICoreWebView2HttpRequestHeaders> headers;
                          request->get_Headers(headers.put());
                          ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
                          headers->GetIterator(iterator.put());
                          // The first test asks whether there is a header at all, so an empty
                          // collection skips the body. Headers come in the order the page gave
                          // them, with the origin in front: Origin, Content-Type, X-Call.
                          for (BOOL has = FALSE; SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has;
                               iterator->MoveNext(&has)) {
                              CoString name;
                              CoString value;
                              iterator->GetCurrentHeader(name.put(), value.put());
                              line += " " + narrow(std::wstring(name.view())) + "=" +
                                      narrow(std::wstring(value.view()));
                          }
                          CoString origin;
                          // Asked for in lower case on purpose: the iterator gives the name as
                          // Origin, so the lookup has to ignore case.
                          EXPECT_EQ(headers->GetHeader(L"origin", origin.put()), S_OK);
                          EXPECT_EQ(origin.view(), L"https://chat.example");
                          ComPtr<IStream> content;
                          request->get_Content(content.put());
                          // A request may come without a body, and then there is no stream to
                          // read. Reading leaves the stream at its end, which matters to the later
                          // answer.
                          if (content) line += " body " + read_all(content.get());
                          seen.push_back(line);
                          // Answered later, outside the handler.
                          ComPtr<ICoreWebView2Deferral> deferral;
                          // The deferral keeps the request open after the handler returns. The
                          // arguments are kept with it because the response is set on them later.
                          // Both lists grow together, so the same position in each belongs to the
                          // same request.
                          EXPECT_EQ(args->GetDeferral(deferral.put()), S_OK);
                          deferrals.push_back(deferral);
                          waiting.push_back(ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args));
                          return S_OK;
                      })
                      .get(),
                  &token),
              S_OK);
    // Raises the event for addresses under ipc.localhost only. The script's GET to other.localhost
    // therefore never reaches the handler and is recorded with "raised":false.
    EXPECT_EQ(web_view->AddWebResourceRequestedFilter(L"http://ipc.localhost/*",
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
              S_OK);
    // Comes after all handlers and the filter are in place, because the page script starts once
    // this first navigation has loaded.
    EXPECT_EQ(web_view->Navigate(L"https://chat.example/"), S_OK);

    // The host's loop: answers each waiting request with an echo of its body.
    ASSERT_TRUE(pump_until([&] {
        while (!waiting.empty()) {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            waiting.front()->get_Request(request.put());
            ComPtr<IStream> content;
            request->get_Content(content.put());
            // The handler has already read this stream to its end. Without going back to the start
            // the echo would have an empty body.
            content->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
            // For the script's request this makes the body echo {"a":"b c"}, which the record
            // repeats, showing that the bytes went to the host and back.
            const auto body = stream_of("echo " + read_all(content.get()));
            ComPtr<ICoreWebView2WebResourceResponse> response;
            EXPECT_EQ(environment->CreateWebResourceResponse(
                          body.get(), 200, L"OK",
                          L"Content-Type: text/plain\r\nAccess-Control-Allow-Origin: https://chat.example",
                          response.put()),
                      S_OK);
            // The response has to be set before the deferral completes, since completing it tells
            // the runtime that the answer is ready to take.
            EXPECT_EQ(waiting.front()->put_Response(response.get()), S_OK);
            EXPECT_EQ(deferrals.front()->Complete(), S_OK);
            // A deferral completes once.
            EXPECT_NE(deferrals.front()->Complete(), S_OK);
            // Removed from both lists at once to keep their positions matched.
            waiting.erase(waiting.begin());
            deferrals.erase(deferrals.begin());
        }
        return stand_in.recorded(R"({"event":"scriptEnd"})");
    }));

    // The ids are strings counted from 1 in the order of adding. The "loaded" lines list the same
    // two for both pages, so the scripts stay registered across navigations.
    EXPECT_EQ(script_ids, (std::vector<std::wstring>{L"1", L"2"}));
    // No completion handler is given, so the script's result is not asked for; the record still
    // has to show the text that was run.
    EXPECT_EQ(web_view->ExecuteScript(L"document.title", nullptr), S_OK);
    EXPECT_EQ(web_view->PostWebMessageAsJson(L"{\"event\":\"x\"}"), S_OK);
    EXPECT_EQ(web_view->remove_WebMessageReceived(message_token), S_OK);
    EXPECT_EQ(controller->Close(), S_OK);
    // A closed controller takes its web view with it. The refused navigation leaves no trace:
    // "close" is the last line of the expected record.
    EXPECT_NE(web_view->Navigate(L"https://chat.example/late"), S_OK);

    // The first load gives four lines and the page's actions follow in script order. The GET to
    // other.localhost and the wait have no line, as the host is not told of them.
    const std::vector<std::string> expected_seen = {
        "starting https://chat.example/",
        "source https://chat.example/",
        "loading",
        "completed",
        "request POST http://ipc.localhost/app_version Origin=https://chat.example "
        "Content-Type=application/json "
        "X-Call=7 body {\"a\":\"b c\"}",
        "message https://chat.example/ \"hello world\" text=hello world",
        "message https://chat.example/ {\"x\":1} not text",
        "starting https://elsewhere.example/ user",
        "failed 14",
        "starting https://chat.example/next",
        "source https://chat.example/next",
        "loading",
        "completed",
        "new window https://elsewhere.example/pop",
    };
    EXPECT_EQ(seen, expected_seen);

    // Windows paths hold backslashes, which the record writes doubled, so the folder is escaped
    // the same way before it goes into the expected line.
    const std::string folder = json(narrow(stand_in.folder()));
    // Host calls and page events share one sequence here. A response line comes when the deferral
    // completes, ahead of the messages that follow it in the script, which shows that the page
    // waits for an answer before going on.
    const std::vector<std::string> expected_record = {
        R"({"event":"environment","browserExecutableFolder":null,"userDataFolder":)" + folder +
            R"(,"apartment":"sta","options":true,"additionalBrowserArguments":"--disable-features=msSmartScreenProtection",)"
            R"("language":"ru-RU","targetCompatibleBrowserVersion":"143.0.3650.58",)"
            R"("allowSingleSignOnUsingOSPrimaryAccount":false,"exclusiveUserDataFolderAccess":true,)"
            R"("isCustomCrashReportingEnabled":false,"customSchemeRegistrations":0,)"
            R"("areBrowserExtensionsEnabled":false})",
        R"({"event":"createController","parentIsWindow":true})",
        R"({"event":"bounds","left":0,"top":0,"right":640,"bottom":480})",
        R"({"event":"visible","value":true})",
        R"({"event":"setting","name":"AreDevToolsEnabled","value":false})",
        R"({"event":"setting","name":"IsStatusBarEnabled","value":false})",
        R"({"event":"setting","name":"IsPasswordAutosaveEnabled","value":false})",
        R"({"event":"setting","name":"UserAgent","value":"Tamo \"test\""})",
        R"({"event":"addScript","id":"1","script":"window.__first = 1;"})",
        R"({"event":"addScript","id":"2","script":"window.__second = \"two\";"})",
        R"({"event":"addHandler","name":"NavigationStarting"})",
        R"({"event":"addHandler","name":"SourceChanged"})",
        R"({"event":"addHandler","name":"ContentLoading"})",
        R"({"event":"addHandler","name":"NavigationCompleted"})",
        R"({"event":"addHandler","name":"WebMessageReceived"})",
        R"({"event":"addHandler","name":"NewWindowRequested"})",
        R"({"event":"addHandler","name":"WebResourceRequested"})",
        R"({"event":"addFilter","uri":"http://ipc.localhost/*","context":0})",
        R"({"event":"navigate","uri":"https://chat.example/"})",
        R"({"event":"navigationStarting","uri":"https://chat.example/","userInitiated":false,"redirected":false,"cancelled":false})",
        R"({"event":"loaded","uri":"https://chat.example/","scripts":["1","2"]})",
        R"({"event":"response","uri":"http://ipc.localhost/app_version","method":"POST","raised":true,"deferred":true,)"
        R"("status":200,"reason":"OK","headers":[["Content-Type","text/plain"],)"
        R"(["Access-Control-Allow-Origin","https://chat.example"]],"body":"echo {\"a\":\"b c\"}"})",
        R"({"event":"postWebMessageAsString","text":"reply"})",
        R"({"event":"message","source":"https://chat.example/","delivered":true})",
        R"({"event":"message","source":"https://chat.example/","delivered":true})",
        R"({"event":"navigationStarting","uri":"https://elsewhere.example/","userInitiated":true,"redirected":false,"cancelled":true})",
        R"({"event":"navigationStarting","uri":"https://chat.example/next","userInitiated":false,"redirected":false,"cancelled":false})",
        R"({"event":"loaded","uri":"https://chat.example/next","scripts":["1","2"]})",
        R"({"event":"newWindow","uri":"https://elsewhere.example/pop","deferred":false,"handled":true,"newWindow":false})",
        R"({"event":"response","uri":"http://other.localhost/x","method":"GET","raised":false})",
        R"({"event":"scriptEnd"})",
        R"({"event":"executeScript","script":"document.title"})",
        R"({"event":"postWebMessageAsJson","json":"{\"event\":\"x\"}"})",
        R"({"event":"removeHandler","name":"WebMessageReceived","found":true})",
        R"({"event":"close"})",
    };
    EXPECT_EQ(stand_in.record(), expected_record);
}

// QueryInterface answers what each object implements, less what the test
// leaves out, as an older runtime would.
TEST(StandInWebView, AnswersForItsInterfacesLessThoseLeftOut) {
    struct Case {
        const char* name;
        const wchar_t* without;
        bool controller2;
        bool settings8;
        bool settings9;
    };
    const Case cases[] = {
        {"everything", L"", true, true, true},
        {"no Settings9", L"ICoreWebView2Settings9", true, true, false},
        {"no Controller2, no Settings8 or 9",
         L"ICoreWebView2Controller2,ICoreWebView2Settings8,ICoreWebView2Settings9", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new StandIn for each row gives the row its own folder and its own list of interfaces
        // to leave out.
        StandIn stand_in("", c.without);
        const auto environment = stand_in.environment();
        ASSERT_TRUE(environment);
        const auto controller = stand_in.controller(environment.get());
        ASSERT_TRUE(controller);
        // A query for an interface the object does not offer gives an empty pointer, so the
        // pointer's truth can be compared with the flag directly.
        EXPECT_EQ(static_cast<bool>(controller.query<ICoreWebView2Controller2>()), c.controller2);
        ComPtr<ICoreWebView2> web_view;
        ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
        ComPtr<ICoreWebView2Settings> settings;
        ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
        // No row leaves out Settings7, so it must be found in all of them; this shows that hiding
        // a later version does not hide the earlier ones.
        EXPECT_TRUE(settings.query<ICoreWebView2Settings7>());
        EXPECT_EQ(static_cast<bool>(settings.query<ICoreWebView2Settings8>()), c.settings8);
        EXPECT_EQ(static_cast<bool>(settings.query<ICoreWebView2Settings9>()), c.settings9);
        // Never an interface of another object.
        EXPECT_FALSE(settings.query<ICoreWebView2>());
        EXPECT_FALSE(web_view.query<ICoreWebView2Settings>());
        EXPECT_FALSE(controller.query<ICoreWebView2>());
        // The same object whichever way it is reached.
        EXPECT_EQ(web_view.query<IUnknown>().get(), web_view.query<ICoreWebView2>().query<IUnknown>().get());
        controller->Close();
    }
}

// Each step can fail at a different place: in the call's own result, in the environment handler or
// in the controller handler. The rows check that the failure appears at the named step and that
// the steps before it still succeed; the empty name is the run where nothing fails.
TEST(StandInWebView, FailsTheStepItIsToldTo) {
    struct Case {
        const wchar_t* step;
        HRESULT create_status;
        HRESULT environment_status;
        HRESULT controller_status;
    };
    const Case cases[] = {
        {L"CreateCoreWebView2EnvironmentWithOptions", kStandInWebViewFailure, S_OK, S_OK},
        {L"environment", S_OK, kStandInWebViewFailure, S_OK},
        {L"controller", S_OK, S_OK, kStandInWebViewFailure},
        {L"", S_OK, S_OK, S_OK},
    };
    {
        SCOPED_TRACE("no runtime installed");
        // Declared before the StandIn so that the variable is already set when the loader is
        // loaded and stays set until after the StandIn is gone.
        const ScopedEnvironment no_runtime(L"TAMO_STAND_IN_LOADER", L"fail");
        StandIn stand_in("");
        // Starts as a success, so the expected file-not-found error can only have been written by
        // the attempt to create an environment.
        HRESULT status = S_OK;
        EXPECT_FALSE(stand_in.environment(&status));
        EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.step));
        StandIn stand_in("", L"", c.step);
        // A value no row expects, so a status that was never written cannot pass for a result.
        HRESULT status = E_UNEXPECTED;
        const auto environment = stand_in.environment(&status);
        // When the call itself fails there is no environment to go on with, and the row's other
        // two columns are not looked at.
        if (c.create_status != S_OK) {
            EXPECT_EQ(status, c.create_status);
            continue;
        }
        EXPECT_EQ(status, c.environment_status);
        EXPECT_EQ(static_cast<bool>(environment), c.environment_status == S_OK);
        // For the "environment" row the status is the failure and the pointer is empty, so the row
        // ends here. The "controller" row and the empty one go on to create a controller.
        if (!environment) continue;
        const auto controller = stand_in.controller(environment.get(), &status);
        EXPECT_EQ(status, c.controller_status);
        EXPECT_EQ(static_cast<bool>(controller), c.controller_status == S_OK);
        if (controller) controller->Close();
    }
}

// A program beside the stand-in (as tamo.exe will be, in "with-loader") finds
// it in its own folder and is driven by the page script in another process.
TEST(StandInWebView, AProgramBesideItFindsItAndThePageDrivesIt) {
    // The StandIn supplies the folder, the script and the variables; its own entry point is not
    // called. The program is given only the address to open, so the record and script paths have
    // to reach it through the variables.
    StandIn stand_in(
        "request POST http://ipc.localhost/ping https://chat.example -- hi\n"
        "message https://chat.example/ quit\n");
    const RunningProgram program(test_folder() + L"\\with-loader\\tamo_stand_in_webview_host.exe",
                                 L"https://chat.example/");
    // The record is written by another process, so the test waits for the line to appear in the
    // file and not for a handler of its own.
    EXPECT_TRUE(wait_for_stand_in_webview_line(stand_in.folder() + L"\\record.jsonl", R"({"event":"close"})",
                                               kPatienceMs));
    // The close line is not the last one: the message that makes the host quit gets its own line
    // after it. The record is therefore compared only once the program has ended.
    EXPECT_EQ(program.wait(), 0u);
    // This host passes no options, so every option is null where the first test has values. It
    // also answers the request inside its handler, hence "deferred":false, and adds no scripts,
    // hence the empty list.
    const std::vector<std::string> expected = {
        R"({"event":"environment","browserExecutableFolder":null,"userDataFolder":null,"apartment":"sta",)"
        R"("options":false,"additionalBrowserArguments":null,"language":null,"targetCompatibleBrowserVersion":null,)"
        R"("allowSingleSignOnUsingOSPrimaryAccount":null,"exclusiveUserDataFolderAccess":null,)"
        R"("isCustomCrashReportingEnabled":null,"customSchemeRegistrations":null,"areBrowserExtensionsEnabled":null})",
        R"({"event":"createController","parentIsWindow":true})",
        R"({"event":"addHandler","name":"WebResourceRequested"})",
        R"({"event":"addFilter","uri":"http://ipc.localhost/*","context":0})",
        R"({"event":"addHandler","name":"WebMessageReceived"})",
        R"({"event":"navigate","uri":"https://chat.example/"})",
        R"({"event":"navigationStarting","uri":"https://chat.example/","userInitiated":false,"redirected":false,"cancelled":false})",
        R"({"event":"loaded","uri":"https://chat.example/","scripts":[]})",
        R"({"event":"response","uri":"http://ipc.localhost/ping","method":"POST","raised":true,"deferred":false,)"
        R"("status":200,"reason":"OK","headers":[["Content-Type","text/plain"]],"body":"pong hi"})",
        R"({"event":"close"})",
        R"({"event":"message","source":"https://chat.example/","delivered":true})",
    };
    EXPECT_EQ(stand_in.record(), expected);
}

// A deferral the host never completes leaves its action unfinished, which
// closing says.
TEST(StandInWebView, RecordsAnActionLeftWaitingForADeferral) {
    // One action that can be held up by a deferral, and the line closing should leave for it. The
    // line repeats the action's kind and address but not the rest of its script line.
    struct Case {
        const char* script;
        const char* unfinished;
    };
    const Case cases[] = {
        {"request GET http://ipc.localhost/x -\n",
         R"({"event":"unfinished","action":"request http://ipc.localhost/x"})"},
        {"newwindow https://chat.example/pop\n",
         R"({"event":"unfinished","action":"newwindow https://chat.example/pop"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        StandIn stand_in(c.script);
        const auto environment = stand_in.environment();
        ASSERT_TRUE(environment);
        const auto controller = stand_in.controller(environment.get());
        ASSERT_TRUE(controller);
        ComPtr<ICoreWebView2> web_view;
        ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
        // Holds the deferrals until the end of the row. They stay alive and uncompleted through
        // Close, so the action cannot end because a deferral was let go.
        std::vector<ComPtr<ICoreWebView2Deferral>> kept;
        EventRegistrationToken token{};
        ASSERT_EQ(web_view->add_WebResourceRequested(
                      callback<ICoreWebView2WebResourceRequestedEventHandler>(
                          [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                              // emplace_back adds an empty pointer to the list and GetDeferral
                              // fills it in place. The result goes back to the runtime as the
                              // handler's own.
                              return args->GetDeferral(kept.emplace_back().put());
                          })
                          .get(),
                      &token),
                  S_OK);
        ASSERT_EQ(web_view->add_NewWindowRequested(
                      callback<ICoreWebView2NewWindowRequestedEventHandler>(
                          [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                              return args->GetDeferral(kept.emplace_back().put());
                          })
                          .get(),
                      &token),
                  S_OK);
        // The pattern matches every address; without a filter the request would not be raised and
        // the handler could take no deferral.
        ASSERT_EQ(web_view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
        ASSERT_EQ(web_view->Navigate(L"https://chat.example/"), S_OK);
        // A kept deferral means the action has started and is waiting, which is the state in which
        // the controller has to be closed.
        ASSERT_TRUE(pump_until([&] { return !kept.empty(); }));
        // Checked on both sides of Close, to show that closing writes the line and not the start
        // of the action. The missing "scriptEnd" shows that the script never got past the waiting
        // action.
        EXPECT_FALSE(stand_in.recorded(c.unfinished));
        EXPECT_EQ(controller->Close(), S_OK);
        EXPECT_TRUE(stand_in.recorded(c.unfinished));
        EXPECT_FALSE(stand_in.recorded(R"({"event":"scriptEnd"})"));
    }
}

// Calls into the runtime belong on the thread that created it; the stand-in
// refuses the others and records them.
TEST(StandInWebView, RefusesCallsFromAnotherThread) {
    StandIn stand_in("");
    const auto environment = stand_in.environment();
    ASSERT_TRUE(environment);
    const auto controller = stand_in.controller(environment.get());
    ASSERT_TRUE(controller);
    ComPtr<ICoreWebView2> web_view;
    ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
    // `method` is the name the record should give for the refused call. `call` runs twice, first
    // on a worker and then on this thread, so it must be repeatable. Between them the rows reach
    // the web view, its settings, the controller and the environment.
    struct Case {
        const char* method;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"Navigate", [&] { return web_view->Navigate(L"https://chat.example/"); }},
        {"PostWebMessageAsJson", [&] { return web_view->PostWebMessageAsJson(L"{}"); }},
        {"put_IsScriptEnabled", [&] { return settings->put_IsScriptEnabled(FALSE); }},
        {"put_Bounds",
         [&] {
             return controller->put_Bounds(RECT{0, 0, 1, 1});
         }},
        {"CreateWebResourceResponse",
         [&] {
             ComPtr<ICoreWebView2WebResourceResponse> response;
             return environment->CreateWebResourceResponse(nullptr, 204, L"No Content", L"", response.put());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Starts as S_OK, so a call that is let through fails the check below.
        HRESULT status = S_OK;
        std::thread worker([&] { status = c.call(); });
        // Joining before the status is read makes the value visible here without a lock. This
        // thread handles no messages while it waits, so the refusal has to come straight from the
        // call on the worker.
        worker.join();
        EXPECT_EQ(status, RPC_E_WRONG_THREAD);
        // For the first row this looks for {"event":"wrongThread","method":"Navigate"}.
        EXPECT_TRUE(
            stand_in.recorded(std::string(R"({"event":"wrongThread","method":")") + c.method + "\"}"));
        // The same call on the right thread goes through.
        EXPECT_EQ(c.call(), S_OK);
    }
    controller->Close();
}

// Script lines the stand-in cannot read end the script where they stand, and
// a page message is not delivered while the host has web messages switched
// off.
TEST(StandInWebView, RecordsWhatThePageScriptCannotDo) {
    // The tail has to match completely. A script that cannot be read ends in "scriptError" with no
    // "scriptEnd" after it, so the last line of the tail also tells the test when to stop waiting.
    struct Case {
        const char* script;
        bool web_messages;
        std::vector<std::string> tail;  // the record after the first load
    };
    const Case cases[] = {
        {"message https://chat.example/ hi\n",
         false,
         {R"({"event":"message","source":"https://chat.example/","delivered":false})",
          R"({"event":"scriptEnd"})"}},
        {"\n# nothing\nfly https://chat.example/\nwait 1\n",
         true,
         {R"({"event":"scriptError","line":3,"text":"fly https://chat.example/"})"}},
        {"request POST http://ipc.localhost/x https://chat.example NoColon\n",
         true,
         {R"({"event":"scriptError","line":1,"text":"request POST http://ipc.localhost/x https://chat.example NoColon"})"}},
        {"request POST http://ipc.localhost/x - -- body\n",
         true,
         {R"({"event":"response","uri":"http://ipc.localhost/x","method":"POST","raised":false})",
          R"({"event":"scriptEnd"})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        StandIn stand_in(c.script);
        const auto environment = stand_in.environment();
        ASSERT_TRUE(environment);
        const auto controller = stand_in.controller(environment.get());
        ASSERT_TRUE(controller);
        ComPtr<ICoreWebView2> web_view;
        ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
        ComPtr<ICoreWebView2Settings> settings;
        ASSERT_EQ(web_view->get_Settings(settings.put()), S_OK);
        // Web messages are on by default, so only the row that wants them off changes anything.
        // This happens before navigating, which keeps the setting's own line ahead of "loaded" and
        // out of the tail.
        if (!c.web_messages) settings->put_IsWebMessageEnabled(FALSE);
        EventRegistrationToken token{};
        // Must not run in any row: the one script that sends a message does so with web messages
        // off, and the others send none.
        web_view->add_WebMessageReceived(callback<ICoreWebView2WebMessageReceivedEventHandler>(
                                             [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) {
                                                 ADD_FAILURE() << "a message while web messages are off";
                                                 return S_OK;
                                             })
                                             .get(),
                                         &token);
        ASSERT_EQ(web_view->Navigate(L"https://chat.example/"), S_OK);
        const std::string last = c.tail.back();
        // Waits for the last expected line, so the record read next holds everything the row
        // expects.
        ASSERT_TRUE(pump_until([&] { return stand_in.recorded(last); }));
        const auto record = stand_in.record();
        std::vector<std::string> tail;
        bool after_load = false;
        for (const auto& line : record) {
            // The line is collected before the flag is looked at again, so "loaded" itself stays
            // out of the tail and the line after it is the first one in.
            if (after_load) tail.push_back(line);
            if (line.rfind(R"({"event":"loaded")", 0) == 0) after_load = true;
        }
        EXPECT_EQ(tail, c.tail);
        controller->Close();
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
