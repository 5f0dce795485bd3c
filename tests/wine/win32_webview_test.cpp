// The WebView2 host's pieces that need no runtime: the handler objects it
// hands to WebView2, its environment options object, the IPC protocol's
// request body limit, response headers, reason phrases and origins, the
// calls kept until the web view exists, the settings a window's definition
// gives, and the content of a window whose browser cannot be started.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <shlwapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/platform_host.hpp"
#include "platform/win32/win32_call_queue.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_com_handler.hpp"
#include "platform/win32/win32_webview.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "platform/win32/win32_webview_environment.hpp"
#include "platform/win32/win32_webview_ipc.hpp"
#include "platform/win32/win32_webview_runtime.hpp"
#include "webview_fakes.hpp"

namespace tamo::platform::win32::testing {
namespace {

using namespace wv2;

// --- Handler objects -------------------------------------------------------

TEST(WebviewHandler, AnswersForIUnknownAndItsOwnInterfaceOnly) {
    // A successful QueryInterface adds a reference, so each one here is paired with a Release
    // through the returned pointer. Both queries must give back the handler's own address:
    // IUnknown and the callback interface are one object with one vtable pointer.
    auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>("test", [](HRESULT, LPCWSTR) {});
    void* out = nullptr;
    ASSERT_EQ(handler->QueryInterface(iid_of<IUnknown>(), &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(handler.get()));
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(handler->QueryInterface(iid_of<ICoreWebView2ExecuteScriptCompletedHandler>(), &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(handler.get()));
    static_cast<IUnknown*>(out)->Release();

    const IID* others[] = {&iid_of<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(),
                           &iid_of<ICoreWebView2NavigationStartingEventHandler>(),
                           &iid_of<ICoreWebView2EnvironmentOptions>()};
    for (const IID* iid : others) {
        // Starts as a non-null dummy so that the null check below proves the refusing call wrote
        // to it. COM requires a failed query to clear the out pointer, because callers may test
        // the pointer instead of the result.
        out = reinterpret_cast<void*>(1);
        EXPECT_EQ(handler->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(handler->QueryInterface(iid_of<IUnknown>(), nullptr), E_POINTER);
}

// The code and text a handler receives are the outcome of the finished operation, not of the
// callback itself. Invoke therefore answers S_OK even when it is handed E_ABORT, and also when its
// body throws, since a C++ exception must not cross a COM call into the caller.
TEST(WebviewHandler, InvokePassesItsArgumentsAndAFailingBodyStillAnswersOk) {
    HRESULT seen_code = S_OK;
    std::wstring seen_text;
    auto handler =
        make_handler<ICoreWebView2ExecuteScriptCompletedHandler>("test", [&](HRESULT code, LPCWSTR text) {
            seen_code = code;
            seen_text = text;
        });
    EXPECT_EQ(handler->Invoke(E_ABORT, L"{\"a\":1}"), S_OK);
    EXPECT_EQ(seen_code, E_ABORT);
    EXPECT_EQ(seen_text, L"{\"a\":1}");

    auto failing = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        "test of a failing body", [](HRESULT, LPCWSTR) { throw std::runtime_error("boom"); });
    EXPECT_EQ(failing->Invoke(S_OK, L"id"), S_OK);
}

TEST(WebviewHandler, TheLastReleaseDestroysTheBody) {
    // After the move into the lambda the handler's body is the sole owner of this int, so `watch`
    // expires at the moment the body is destroyed and not before.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    auto handler = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
        "test", [kept = std::move(alive)](HRESULT, LPCWSTR) { (void)kept; });
    // Plays the runtime's side of the reference count: two after AddRef, one after the creator's
    // reset, zero after Release. The raw pointer must not be used after that last Release, because
    // the object is gone.
    ICoreWebView2ExecuteScriptCompletedHandler* webview2s = handler.get();
    webview2s->AddRef();  // WebView2 keeps it until the call completes
    handler.reset();
    EXPECT_FALSE(watch.expired());
    webview2s->Release();
    EXPECT_TRUE(watch.expired());
}

// --- Environment options ------------------------------------------------------

std::wstring get_string(HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*getter)(LPWSTR*),
                        ICoreWebView2EnvironmentOptions* options) {
    // By COM convention the getter allocates the string and the caller owns it. The text is copied
    // into a std::wstring so that the result does not depend on `value`, which ends with this
    // function.
    CoString value;
    EXPECT_EQ((options->*getter)(value.put()), S_OK);
    return std::wstring(value.view());
}

TEST(WebviewEnvironmentOptions, AnswerExactlyWhatWasPut) {
    const EnvironmentOptionValues cases[] = {
        {L"--disable-features=A,B --flag=\"x y\"", L"ru-RU", L"143.0.3650.58", false},
        {L"", L"", L"143.0.3650.58", true},
        {L"--lang=en", L"zh-Hant-TW", L"1.2.3.4", false},
    };
    for (const auto& values : cases) {
        auto options = make_environment_options(values);
        ASSERT_TRUE(options);
        EXPECT_EQ(get_string(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options.get()),
                  values.browser_arguments);
        EXPECT_EQ(get_string(&ICoreWebView2EnvironmentOptions::get_Language, options.get()), values.language);
        EXPECT_EQ(
            get_string(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options.get()),
            values.target_version);
        // Preset to the opposite of the expected answer, so a getter that returns S_OK without
        // writing its result fails the test. `extensions` below is preset to the inverse of each
        // case's value for the same reason.
        BOOL sso = TRUE;
        EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sso), S_OK);
        EXPECT_EQ(sso, FALSE);
        auto six = options.query<ICoreWebView2EnvironmentOptions6>();
        ASSERT_TRUE(six);
        BOOL extensions = values.browser_extensions ? FALSE : TRUE;
        EXPECT_EQ(six->get_AreBrowserExtensionsEnabled(&extensions), S_OK);
        EXPECT_EQ(extensions, values.browser_extensions ? TRUE : FALSE);
    }
}

// Starts from default values and changes them through the setters. A null language is accepted and
// reads back as an empty string, while the target version, which is not put here, still answers
// the built-in default.
TEST(WebviewEnvironmentOptions, PutReplacesWhatTheGetterAnswers) {
    auto options = make_environment_options({});
    ASSERT_EQ(options->put_AdditionalBrowserArguments(L"--a"), S_OK);
    ASSERT_EQ(options->put_Language(nullptr), S_OK);
    EXPECT_EQ(get_string(&ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments, options.get()),
              L"--a");
    EXPECT_EQ(get_string(&ICoreWebView2EnvironmentOptions::get_Language, options.get()), L"");
    EXPECT_EQ(get_string(&ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion, options.get()),
              std::wstring(kTargetBrowserVersion));
    // The two null cases differ: a null string given to the setter is a legal empty value, but a
    // null out pointer given to the getter is refused with E_POINTER.
    EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
    auto six = options.query<ICoreWebView2EnvironmentOptions6>();
    ASSERT_EQ(six->put_AreBrowserExtensionsEnabled(TRUE), S_OK);
    BOOL extensions = FALSE;
    EXPECT_EQ(six->get_AreBrowserExtensionsEnabled(&extensions), S_OK);
    EXPECT_EQ(extensions, TRUE);
}

// COM identifies an object by its IUnknown pointer, so a query for IUnknown must give the same
// address from whichever interface it starts. Going from the sixth options interface back to the
// first must also return to the original pointer, or callers could take one object for two.
TEST(WebviewEnvironmentOptions, OneObjectBehindEveryInterfaceItAnswers) {
    auto options = make_environment_options({});
    auto unknown = options.query<IUnknown>();
    auto six = options.query<ICoreWebView2EnvironmentOptions6>();
    ASSERT_TRUE(unknown);
    ASSERT_TRUE(six);
    EXPECT_EQ(six.query<IUnknown>().get(), unknown.get());
    EXPECT_EQ(six.query<ICoreWebView2EnvironmentOptions>().get(), options.get());
    // The others leave their settings at WebView2's defaults.
    EXPECT_FALSE(options.query<ICoreWebView2EnvironmentOptions2>());
    EXPECT_FALSE(options.query<ICoreWebView2EnvironmentOptions3>());
    EXPECT_FALSE(options.query<ICoreWebView2EnvironmentOptions4>());
    EXPECT_FALSE(options.query<ICoreWebView2Settings>());
}

TEST(WebviewEnvironment, TheUserDataFolderIsPerIdentifierUnderLocalAppData) {
    auto folder = user_data_folder("ru.tamoapp.tamo");
    ASSERT_TRUE(folder) << folder.error().message;
    const std::wstring tail = L"\\ru.tamoapp.tamo";
    // Guards the subtraction below: a path shorter than the tail would wrap the unsigned length.
    // Being strictly longer also shows that something precedes the identifier's folder.
    ASSERT_GT(folder->size(), tail.size());
    EXPECT_EQ(folder->substr(folder->size() - tail.size()), tail);
    // The identifier becomes a single folder name, so anything that could change the path is
    // refused: an empty name, the parent folder, either slash, and a drive colon.
    for (const char* bad : {"", "..", "a\\b", "a/b", "C:x"}) EXPECT_FALSE(user_data_folder(bad)) << bad;
}

TEST(WebviewEnvironment, AFolderIsMadeWithItsMissingParents) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::wstring top =
        std::wstring(temp) + L"tamo-folder-tree-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring deep = top + L"\\a\\b";
    // Neither `top` nor its child `a` exists yet, so this one call has to create three levels,
    // outermost first.
    ASSERT_TRUE(make_folder_tree(deep));
    EXPECT_NE(GetFileAttributesW(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // There already: nothing to do.
    EXPECT_TRUE(make_folder_tree(deep));
    // A file where a folder is to be: the system's error.
    const std::wstring file = top + L"\\file";
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    // Opened with no sharing, so the handle must be closed before the file can be deleted at the
    // end of the test.
    CloseHandle(made);
    // The file blocks in two positions: as the last component, where a folder of that name is
    // wanted, and as a parent, where a folder is wanted below it. An existing name counts as
    // success only when it is a folder.
    for (const std::wstring& blocked : {file, file + L"\\below"}) {
        auto failed = make_folder_tree(blocked);
        ASSERT_FALSE(failed);
        EXPECT_NE(failed.error().message.find(" (os error "), std::string::npos) << failed.error().message;
    }
    // RemoveDirectoryW removes empty folders only, so the clean-up goes from the inside out: the
    // file, then `b`, `a` and the top.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(deep.c_str());
    RemoveDirectoryW((top + L"\\a").c_str());
    RemoveDirectoryW(top.c_str());
}

TEST(WebviewEnvironment, TheUiThreadStaysInASingleThreadedApartment) {
    // Apartments belong to threads, so each half runs on a thread of its own and leaves the test
    // runner's thread as it was. Entering twice must succeed both times, since a thread already in
    // the single-threaded apartment is where it should be.
    std::thread([] {
        ASSERT_TRUE(enter_ui_apartment());
        ASSERT_TRUE(enter_ui_apartment());
        // Still single-threaded: the thread cannot join the other kind.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }).join();
    // The opposite order: a thread that has already joined the multithreaded apartment cannot
    // change, so entering must report failure. CoUninitialize balances the one CoInitializeEx that
    // succeeded on this thread.
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_FALSE(enter_ui_apartment());
        CoUninitialize();
    }).join();
}

TEST(WebviewEnvironment, FailuresNameTheirHresultInHex) {
    // HRESULT_FROM_WIN32 puts the Win32 code in the low word under 0x8007, so
    // ERROR_FILE_NOT_FOUND, which is 2, becomes 0x80070002.
    const std::pair<HRESULT, std::string> cases[] = {
        {E_FAIL, " (HRESULT 0x80004005)"},
        {E_NOINTERFACE, " (HRESULT 0x80004002)"},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), " (HRESULT 0x80070002)"},
    };
    for (const auto& [hr, tail] : cases) {
        const std::string text = hresult_text(hr);
        // The words before the code may differ between systems and languages, so only the tail is
        // compared exactly. The strict length check still demands that some text comes before it.
        ASSERT_GT(text.size(), tail.size()) << text;
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    }
}

TEST(WebviewEnvironment, TheLanguageIsALanguageName) {
    // The value depends on the machine's settings, so the test can check its form but not which
    // language it is.
    const std::wstring language = user_ui_language();
    ASSERT_FALSE(language.empty());
    // A BCP 47 name: letters, digits and hyphens only.
    for (wchar_t c : language) EXPECT_TRUE(iswalnum(c) || c == L'-') << static_cast<int>(c);
}

// --- IPC pieces ---------------------------------------------------------------

TEST(WebviewIpc, TheFilterIsTheProtocolsLocalhostForm) {
    EXPECT_EQ(ipc_request_filter(), L"http://tamoipc.localhost/*");
}

ComPtr<IStream> memory_stream(const std::string& bytes) {
    // SHCreateMemStream copies the bytes, so the stream may outlive the string it was made from.
    // The pointer it returns already carries a reference, which is why it is adopted and not
    // shared: sharing would leave one reference too many.
    return ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
}

TEST(WebviewIpc, RequestBodiesAreReadToTheirEndUpToTheLimit) {
    const std::string big(40000, 'x');  // more than one read
    struct Case {
        const char* name;
        std::optional<std::string> body;  // nothing: no stream
        std::size_t limit;
        std::optional<std::string> expected;
    };
    // The limit is inclusive: three bytes under a limit of 3 come back whole, and a fourth turns
    // the result into nullopt, not a shortened body. An empty string means there was no body,
    // whether or not a stream was present, so callers must keep it apart from nullopt. The
    // 40000-byte cases check that the count carries over from one read to the next.
    const Case cases[] = {
        {"no stream", std::nullopt, 10, std::string()},
        {"empty", std::string(), 10, std::string()},
        {"short", std::string("abc"), 10, std::string("abc")},
        {"exactly the limit", std::string("abc"), 3, std::string("abc")},
        {"one byte over", std::string("abcd"), 3, std::nullopt},
        {"binary", std::string("\0\xff\r\n", 4), 4, std::string("\0\xff\r\n", 4)},
        {"several reads, at the limit", big, big.size(), big},
        {"several reads, one over", big, big.size() - 1, std::nullopt},
    };
    for (const auto& c : cases) {
        ComPtr<IStream> stream;
        if (c.body) stream = memory_stream(*c.body);
        EXPECT_EQ(read_request_body(stream.get(), c.limit), c.expected) << c.name;
    }
}

TEST(WebviewIpc, ResponseHeadersAreCrlfEndedLinesWithoutForgedOnes) {
    struct Case {
        const char* name;
        fw::HttpHeaders headers;
        std::wstring expected;
    };
    // A header that cannot be written as one line is dropped whole, and those after it are kept.
    // With the value "x\r\nSet-Cookie: y" the text after the break would become a header of its
    // own, so A disappears and only "B: z" remains. The NUL case gives its length explicitly
    // because a plain literal would end at the NUL. Values are UTF-8 on the way in and UTF-16 on
    // the way out.
    const Case cases[] = {
        {"none", {}, L""},
        {"one", {{"Content-Type", "application/json"}}, L"Content-Type: application/json\r\n"},
        {"in order",
         {{"Access-Control-Allow-Origin", "https://chat.tamoapp.ru"}, {"Tamo-Response", "ok"}},
         L"Access-Control-Allow-Origin: https://chat.tamoapp.ru\r\nTamo-Response: ok\r\n"},
        {"empty value", {{"Tamo-Error", ""}}, L"Tamo-Error: \r\n"},
        {"non-ASCII value",
         {{"Tamo-Error", "\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0"}},
         L"Tamo-Error: \x043e\x0448\x0438\x0431\x043a\x0430\r\n"},
        {"CRLF in a value", {{"A", "x\r\nSet-Cookie: y"}, {"B", "z"}}, L"B: z\r\n"},
        {"bare LF in a value", {{"A", "x\ny"}}, L""},
        {"NUL in a value", {{"A", std::string("x\0y", 3)}}, L""},
        {"colon in a name", {{"A:B", "x"}}, L""},
        {"space in a name", {{"A B", "x"}}, L""},
        {"empty name", {{"", "x"}}, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(response_header_lines(c.headers), c.expected) << c.name;
}

TEST(WebviewIpc, ReasonPhrases) {
    // A status outside the table, such as 299 or 0, gets an empty phrase and is not treated as an
    // error.
    const std::pair<int, const char*> cases[] = {
        {200, "OK"},
        {204, "No Content"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {413, "Payload Too Large"},
        {500, "Internal Server Error"},
        {299, ""},
        {0, ""},
    };
    for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST(WebviewIpc, TheOriginOfADocumentAddress) {
    // An origin is scheme, host and port, with the scheme's default port left out: 443 disappears
    // for https while 8443 stays. The string "null" is the standard form for addresses with no
    // origin of their own, such as about: and data:, and differs from nullopt, which means the
    // text was not an address at all.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://chat.tamoapp.ru/c/news?x=1#y", "https://chat.tamoapp.ru"},
        {"https://localhost:8443/", "https://localhost:8443"},
        {"https://chat.tamoapp.ru:443/", "https://chat.tamoapp.ru"},
        {"http://tamoipc.localhost/cmd", "http://tamoipc.localhost"},
        {"about:blank", "null"},
        {"data:text/html,hi", "null"},
        {"", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of_address(url), origin) << url;
}

// --- One IPC request through stand-ins for WebView2's objects -----------------

// The application side: keeps what reached it and the answer function.
class RecordingHost final : public fw::PlatformHost {
public:
    // Stores the answer function without calling it, so a test decides when the request is
    // answered, or drops the function to see what an unanswered request gets.
    void on_ipc_request(const fw::WebviewSource& from, fw::HttpRequest request,
                        std::function<void(fw::HttpResponse)> respond) override {
        source = from;
        received = std::move(request);
        answer = std::move(respond);
    }
    void on_ipc_message(const fw::WebviewSource&, std::string) override {}
    void on_page_load(const std::string&) override {}
    void on_window_event(const std::string&, fw::WindowEvent&) override {}
    void on_menu_event(const std::string&) override {}
    void on_tray_event(const std::string&, const fw::TrayEvent&) override {}

    std::optional<fw::WebviewSource> source;
    std::optional<fw::HttpRequest> received;
    // While this is set the request is still open and WebView2's objects may be referenced. Tests
    // clear it before they count references, and clearing it uncalled itself answers the request
    // with status 500.
    std::function<void(fw::HttpResponse)> answer;
};

// One POST request with its fakes, joined to a recording application through the sink. Tests
// change `args`, `environment` or the sink first and then call forward(), which reads them as they
// stand at that moment.
struct IpcFixture {
    IpcFixture() {
        sink.set(&app);
        args.request.uri = L"http://tamoipc.localhost/plugin%3Aupdater%7Ccheck";
        args.request.method = L"POST";
        args.request.body = std::string("{\"a\":1}");
        args.request.headers.iterator.headers = {{L"Origin", L"https://chat.tamoapp.ru"},
                                                 {L"Content-Type", L"application/json"},
                                                 {L"Tamo-Callback", L"12"}};
    }
    void forward() {
        forward_ipc_request(ComPtr<ICoreWebView2Environment>::share(&environment), &args, host);
    }
    // Nothing of WebView2's is held once the request is answered.
    void expect_nothing_held() const {
        // One is the count of a fake that nobody else holds. A higher number means a reference was
        // leaked on the path just taken, a lower one that something was released once too often.
        EXPECT_EQ(environment.references, 1u);
        EXPECT_EQ(args.references, 1u);
        EXPECT_EQ(args.deferral.references, 1u);
        EXPECT_EQ(args.request.references, 1u);
        EXPECT_EQ(args.request.headers.references, 1u);
        EXPECT_EQ(args.request.headers.iterator.references, 1u);
    }

    // The order of the members matters. `host` is built on `sink`, so the sink comes first.
    // Members are destroyed in reverse, so `app` goes last, after the fakes; an answer function
    // still stored in it would then act on destroyed objects, which is why tests clear it
    // themselves.
    RecordingHost app;
    fw::HostSink sink;
    fw::WebviewHost host{sink, "main"};
    FakeEnvironment environment;
    FakeRequestedArgs args;
};

TEST(WebviewIpcRequest, ReachesTheHostWholeAndALaterAnswerCompletesIt) {
    IpcFixture f;
    f.forward();
    ASSERT_TRUE(f.app.received);
    EXPECT_EQ(f.app.received->method, "POST");
    EXPECT_EQ(f.app.received->url, "http://tamoipc.localhost/plugin%3Aupdater%7Ccheck");
    EXPECT_EQ(f.app.received->body, "{\"a\":1}");
    EXPECT_EQ(f.app.received->headers, (fw::HttpHeaders{{"Origin", "https://chat.tamoapp.ru"},
                                                        {"Content-Type", "application/json"},
                                                        {"Tamo-Callback", "12"}}));
    ASSERT_TRUE(f.app.source);
    EXPECT_EQ(f.app.source->frame_origin, std::optional<std::string>("https://chat.tamoapp.ru"));
    EXPECT_EQ(f.app.source->window_label, "main");
    // Not answered yet: the request waits under its deferral.
    EXPECT_EQ(f.args.deferral.completions, 0);
    EXPECT_EQ(f.args.put, nullptr);

    // Moved into a local so that the test holds the function itself and can call it twice, then
    // release it before the references are counted.
    auto answer = std::move(f.app.answer);
    answer(fw::HttpResponse{200, {{"Content-Type", "application/json"}, {"Tamo-Response", "ok"}}, "[1,2]"});
    EXPECT_EQ(f.environment.made, 1);
    EXPECT_EQ(f.environment.status, 200);
    EXPECT_EQ(f.environment.reason, L"OK");
    EXPECT_EQ(f.environment.headers, L"Content-Type: application/json\r\nTamo-Response: ok\r\n");
    EXPECT_EQ(f.environment.body, "[1,2]");
    EXPECT_EQ(f.args.put, &f.environment.response);
    // The order is the point: completing the deferral lets the runtime go on with whatever
    // response has been put, so one put afterwards would come too late.
    EXPECT_TRUE(f.args.response_before_completion);
    EXPECT_EQ(f.args.deferral.completions, 1);
    // A second answer changes nothing.
    answer(fw::HttpResponse{500, {}, "again"});
    EXPECT_EQ(f.environment.made, 1);
    EXPECT_EQ(f.args.deferral.completions, 1);
    // A function that has been called may still hold what it captured, so it is cleared before the
    // count.
    answer = nullptr;
    f.expect_nothing_held();
}

TEST(WebviewIpcRequest, AnAnswerWithoutABodyHasNoContent) {
    IpcFixture f;
    f.forward();
    ASSERT_TRUE(f.app.answer);
    f.app.answer(fw::HttpResponse{204, {{"Access-Control-Allow-Origin", "https://chat.tamoapp.ru"}}, ""});
    EXPECT_EQ(f.environment.status, 204);
    EXPECT_EQ(f.environment.reason, L"No Content");
    // An empty body is passed as no content stream at all, not as a stream of length zero.
    EXPECT_FALSE(f.environment.had_content);
    EXPECT_EQ(f.environment.headers, L"Access-Control-Allow-Origin: https://chat.tamoapp.ru\r\n");
    EXPECT_EQ(f.args.deferral.completions, 1);
    f.app.answer = nullptr;
    f.expect_nothing_held();
}

TEST(WebviewIpcRequest, TheOriginIsTheRequestsOwnHeaderOnly) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> headers;
        std::optional<std::string> origin;
    };
    // The header name is matched without regard to case, so "origin" counts. When the header is
    // absent the origin stays nullopt and is not filled in from the page's address.
    const Case cases[] = {
        {"no Origin header", {{L"Content-Type", L"text/plain"}}, std::nullopt},
        {"another document's origin", {{L"Origin", L"https://evil.example"}}, "https://evil.example"},
        {"any case", {{L"origin", L"https://chat.tamoapp.ru"}}, "https://chat.tamoapp.ru"},
    };
    for (const auto& c : cases) {
        IpcFixture f;
        // The web view's page is elsewhere: it must not stand in for a
        // missing or different Origin.
        f.host.page_load_started("https://chat.tamoapp.ru/");
        f.args.request.headers.iterator.headers = c.headers;
        f.forward();
        ASSERT_TRUE(f.app.source) << c.name;
        EXPECT_EQ(f.app.source->frame_origin, c.origin) << c.name;
        f.app.answer = nullptr;  // dropped: answered for the host
    }
}

TEST(WebviewIpcRequest, AnOversizedBodyIsRefusedBeforeTheHost) {
    IpcFixture f;
    // One byte above the limit, the smallest body that must be refused. The answer is 413 and the
    // application is not called, so there is no answer function to clear before the references are
    // checked.
    f.args.request.body = std::string(kMaxIpcBody + 1, 'x');
    f.forward();
    EXPECT_FALSE(f.app.received);
    EXPECT_EQ(f.environment.status, 413);
    EXPECT_EQ(f.environment.reason, L"Payload Too Large");
    EXPECT_EQ(f.args.deferral.completions, 1);
    f.expect_nothing_held();
}

TEST(WebviewIpcRequest, ADroppedAnswerStillAnswersTheRequest) {
    IpcFixture f;
    f.forward();
    ASSERT_TRUE(f.app.received);
    // Destroying the function uncalled is what triggers the answer here. Without it the deferral
    // would stay open and the page would wait for a reply that never comes.
    f.app.answer = nullptr;
    EXPECT_EQ(f.environment.status, 500);
    EXPECT_EQ(f.args.deferral.completions, 1);
    f.expect_nothing_held();
}

// An answer the runtime will not make into a response still answers the
// request, with the plainest error: a request released without a response
// would go on to the network, invocation key and all.
TEST(WebviewIpcRequest, AnAnswerThatCannotBeMadeIsAnsweredWithAnError) {
    IpcFixture f;
    f.forward();
    ASSERT_TRUE(f.app.answer);
    // Makes the fake refuse the next response it is asked for and accept the one after. The 200
    // answer is the one refused, and the replacement with status 500 is the one that counts, so
    // `made` ends at 1.
    f.environment.refusals = 1;
    f.app.answer(fw::HttpResponse{200, {{"Content-Type", "application/json"}}, "[1]"});
    EXPECT_EQ(f.environment.made, 1);
    EXPECT_EQ(f.environment.status, 500);
    // The replacement carries over neither the headers nor the body of the refused answer, since
    // either could be the reason it was refused.
    EXPECT_EQ(f.environment.headers, L"");
    EXPECT_FALSE(f.environment.had_content);
    EXPECT_EQ(f.args.put, &f.environment.response);
    EXPECT_TRUE(f.args.response_before_completion);
    EXPECT_EQ(f.args.deferral.completions, 1);
    f.app.answer = nullptr;
    f.expect_nothing_held();
}

// A request that cannot be read, or cannot wait for a later answer, never
// reaches the host and is answered at once.
TEST(WebviewIpcRequest, ARequestThatCannotBeReadOrWaitIsRefusedBeforeTheHost) {
    struct Case {
        const char* name;
        bool no_request;
        bool no_deferral;
        int status;
    };
    for (const Case& c : {Case{"no request", true, false, 400}, Case{"no deferral", false, true, 503}}) {
        IpcFixture f;
        f.args.no_request = c.no_request;
        f.args.no_deferral = c.no_deferral;
        f.forward();
        EXPECT_FALSE(f.app.received) << c.name;
        EXPECT_EQ(f.environment.status, c.status) << c.name;
        EXPECT_EQ(f.args.put, &f.environment.response) << c.name;
        // With an unreadable request the deferral was already taken, so it has to be completed
        // once. Without a deferral there is nothing to complete, and the 503 must be put before
        // the event handler returns, which is why the request cannot go to an application that may
        // answer later.
        EXPECT_EQ(f.args.deferral.completions, c.no_deferral ? 0 : 1) << c.name;
        f.expect_nothing_held();
    }
}

TEST(WebviewIpcRequest, WithoutAnApplicationTheRequestIsAnsweredAtOnce) {
    IpcFixture f;
    // With no application behind the sink nobody takes the answer function, so the request ends
    // with the same status 500 as a dropped answer.
    f.sink.set(nullptr);
    f.forward();
    EXPECT_EQ(f.environment.status, 500);
    EXPECT_EQ(f.args.deferral.completions, 1);
    f.expect_nothing_held();
}

// --- Calls kept until the web view exists --------------------------------------

TEST(WebviewCallQueue, KeepsCallsAndReplaysThemInOrder) {
    CallQueue queue;
    std::vector<std::string> ran;
    queue.call([&] { ran.push_back("navigate"); });
    queue.call([&] {
        ran.push_back("resize");
        // A call made while the kept ones run goes after them.
        queue.call([&] { ran.push_back("from replay"); });
    });
    queue.call([&] { ran.push_back("evaluate"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.state(), CallQueue::State::Waiting);
    // Replays in the order of the calls. "resize" queues another call while the replay is running;
    // it goes behind "evaluate", which was already waiting, because running it on the spot would
    // let it overtake an earlier call.
    queue.open();
    EXPECT_EQ(ran, (std::vector<std::string>{"navigate", "resize", "evaluate", "from replay"}));
    EXPECT_EQ(queue.state(), CallQueue::State::Open);
    // Once the queue is open a call runs at once, inside call() itself, and nothing is stored.
    queue.call([&] { ran.push_back("later"); });
    EXPECT_EQ(ran.back(), "later");
    EXPECT_EQ(queue.waiting(), 0u);
    queue.open();  // a second open replays nothing again
    // Five is the four replayed calls plus "later"; a larger number would mean the second open ran
    // something again.
    EXPECT_EQ(ran.size(), 5u);
}

TEST(WebviewCallQueue, AFailedWebViewDropsWhatWasKeptAndEveryLaterCall) {
    CallQueue queue;
    bool ran = false;
    queue.call([&] { ran = true; });
    queue.fail();
    EXPECT_EQ(queue.state(), CallQueue::State::Failed);
    queue.call([&] { ran = true; });
    // Opening does not undo a failure: the state stays Failed, and neither the call kept before it
    // nor the one made after it runs. Only reopen() leads back to Waiting, as the next test shows.
    queue.open();
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.state(), CallQueue::State::Failed);
}

// A web view made again (its browser process gone) keeps calls once more
// until it is ready; so does one made again after an attempt that failed
// (the user's retry, or the next pause, tries once more).
TEST(WebviewCallQueue, AWebViewMadeAgainKeepsCallsUntilItIsReadyAgain) {
    CallQueue queue;
    queue.open();
    queue.reopen();
    EXPECT_EQ(queue.state(), CallQueue::State::Waiting);
    std::vector<std::string> ran;
    queue.call([&] { ran.push_back("load again"); });
    EXPECT_TRUE(ran.empty());
    // After reopen() the queue behaves as it did at first, so the call held since then runs
    // exactly once when the new web view is ready.
    queue.open();
    EXPECT_EQ(ran, (std::vector<std::string>{"load again"}));

    CallQueue failed;
    failed.fail();
    failed.reopen();
    EXPECT_EQ(failed.state(), CallQueue::State::Waiting);
}

// --- Settings -----------------------------------------------------------------

TEST(WebviewSettingsTable, FollowsTheWindowDefinitionWhereItSaysSomething) {
    struct Case {
        bool devtools;
        bool zoom_hotkeys;
    };
    // All four combinations are tried, so a mix-up of the two flags shows: with devtools on and
    // zoom hotkeys off, swapped fields would fail both checks.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        fw::WindowConfig config;
        config.devtools = c.devtools;
        config.zoom_hotkeys = c.zoom_hotkeys;
        const WebviewSettings s = webview_settings(config);
        EXPECT_EQ(s.dev_tools, c.devtools);
        EXPECT_EQ(s.zoom_control, c.zoom_hotkeys);
        // Fixed for every window.
        EXPECT_TRUE(s.scripts);
        EXPECT_TRUE(s.web_messages);
        EXPECT_TRUE(s.default_script_dialogs);
        EXPECT_FALSE(s.status_bar);
        EXPECT_TRUE(s.default_context_menus);
        EXPECT_FALSE(s.host_objects);
        EXPECT_TRUE(s.built_in_error_page);
        EXPECT_FALSE(s.password_autosave);
        EXPECT_FALSE(s.general_autofill);
        EXPECT_FALSE(s.pinch_zoom);
        EXPECT_FALSE(s.swipe_navigation);
    }
}

// One script, in list order, only in the top document; each part as if
// it were a script of its own.
TEST(WebviewPageScripts, OneScriptInOrderRunOnlyInTheTopDocument) {
    const std::vector<fw::PageScript> scripts = {
        {"ipc", "(function () { go(); })();"},
        // A closing line comment does not swallow what follows.
        {"bridge", "go(); // the end"},
        {"empty", ""},
    };
    // The newline after each part is needed: in "go(); // the end" the comment would otherwise run
    // on over the closing brace and break the whole script. The try block around each part lets
    // the next one run when an earlier one throws, and an empty part still gets its block.
    EXPECT_EQ(document_script(scripts),
              "if (window.top === window) {\n"
              "try {\n(function () { go(); })();\n} catch (e) { console.error(e); }\n"
              "try {\ngo(); // the end\n} catch (e) { console.error(e); }\n"
              "try {\n\n} catch (e) { console.error(e); }\n"
              "}\n");
    // With no scripts the frame check is still written, with nothing inside it.
    EXPECT_EQ(document_script({}), "if (window.top === window) {\n}\n");
}

// --- A window whose browser cannot be started -----------------------------------

TEST(WebviewContent, WithoutARuntimeNoContentIsMade) {
    // This process never found a runtime, so there is no loader to start a
    // browser with.
    ASSERT_FALSE(environment_entry());
    // STATIC is a window class the system provides, so the test needs no registration of its own.
    // The window is created without WS_VISIBLE and is not shown.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    fw::HostSink sink;
    fw::WebviewHost host(sink, "main");
    fw::WindowConfig config;
    config.url = *Url::parse("https://chat.tamoapp.ru/");
    // The identifier is the test's own, so the profile folder made here, and removed at the end,
    // is not the one the application uses.
    auto content =
        make_webview(window, config, {}, host, WebviewOptions{"ru.tamoapp.tamo.test", "", nullptr});
    ASSERT_FALSE(content);
    // rfind with position 0 can match only at the very start, so this checks that the message
    // begins with the step's text. What follows depends on the failure and is not compared.
    EXPECT_EQ(content.error().message.rfind("the web view's environment could not be created: ", 0), 0u)
        << content.error().message;
    DestroyWindow(window);
    // The profile folder was made before the browser was asked for.
    auto folder = user_data_folder("ru.tamoapp.tamo.test");
    ASSERT_TRUE(folder);
    // RemoveDirectoryW succeeds only on a folder that exists and is empty, so this both cleans up
    // and confirms that the profile folder was made with nothing written into it.
    EXPECT_TRUE(RemoveDirectoryW(folder->c_str()));
}

}  // namespace
}  // namespace tamo::platform::win32::testing
