// Stands in for Microsoft's WebView2Loader.dll and the runtime behind it, for
// tests under Wine (which has no WebView2 runtime). Built twice: as
// WebView2Loader.dll, put beside a copy of the shell; and as the runtime's
// client library, EmbeddedBrowserWebView.dll (with a version resource), which
// the tests install the way the evergreen runtime installs itself. Built on our own
// declarations (src/platform/win32/win32_webview2_abi.hpp): what a host calls
// lands here by the same vtable slots. Variable names and the shared
// constants are in stand_in_webview.hpp.
//
// Exports
//   GetAvailableCoreWebView2BrowserVersionString(folder, &version): a version,
//     or, when TAMO_STAND_IN_LOADER is "fail", the loader's answer when no
//     runtime is installed, and when it is "old", "85.0.564.40 beta" (a
//     runtime too old for the host). A browser folder is refused: the shell must let
//     the loader find an installed runtime itself.
//   CreateCoreWebView2EnvironmentWithOptions(folder, userData, options,
//     handler): fails as the first export does when TAMO_STAND_IN_LOADER is
//     "fail"; otherwise records the options, then hands an environment to
//     the handler from the calling thread's message queue (a hidden message
//     window of the stand-in), as the real runtime does: the host's message
//     loop drives every completion and event.
//   CreateWebViewEnvironmentWithOptionsInternal(checkRunning, runtimeKind,
//     userData, options, handler): the client library's entry point, which a
//     loader calls once it has found the runtime; as the export above, with
//     no browser folder and no TAMO_STAND_IN_LOADER.
//
// Implemented: the environment (CreateCoreWebView2Controller, whose handler
// is called from the message queue; CreateWebResourceResponse), the
// controller (and Controller2), the web view (ICoreWebView2, and
// ICoreWebView2_22's filters by request source), the settings
// (Settings..Settings9), requests, responses, headers and their iterators,
// deferrals, and the arguments of every event the web view raises.
// QueryInterface answers IUnknown and the interfaces each object implements,
// less those named in TAMO_STANDIN_WEBVIEW_WITHOUT.
//
// Navigation: Navigate records the address, then from the message queue
// raises NavigationStarting; when the handlers leave Cancel unset,
// SourceChanged, ContentLoading and NavigationCompleted (success) follow in a
// later turn; when they set it, NavigationCompleted with IsSuccess FALSE and
// OPERATION_CANCELED. The first navigation asked for with Navigate that loads
// starts the page script.
//
// The page script (TAMO_STANDIN_WEBVIEW_SCRIPT, UTF-8), one action per line;
// words are separated by spaces; in every word and text `\s` is a space,
// `\n`, `\r`, `\t` and `\\` what they are in C. Blank lines and lines starting
// with `#` are skipped. Each action finishes (deferrals included) before the
// next starts; the end is recorded as {"event":"scriptEnd"}. `${KEY}` in a
// line stands for the invocation key the page scripts added so far hold.
//   request METHOD URL ORIGIN [Name:value]... [-- BODY]
//       WebResourceRequested for a fetch (context FETCH) of URL, with an
//       Origin header unless ORIGIN is `-`, the headers given, and BODY (the
//       rest of the line after ` -- `) as the Content stream; no `--`, no
//       content. Raised only when a filter matches (`*` matches any run of
//       characters; context ALL or FETCH); the response the handlers give is
//       recorded once they return or, if one took a deferral, once it is
//       completed. The plain filter (AddWebResourceRequestedFilter) sees
//       documents' requests only, as WebView2's does.
//   serviceworkerrequest ... / sharedworkerrequest ...
//       the same request made by a service or shared worker of the page:
//       raised only where a filter added with
//       AddWebResourceRequestedFilterWithRequestSourceKinds covers that
//       source; otherwise recorded with "raised":false (it went on to the
//       network).
//   permission KIND             PermissionRequested for `microphone`,
//                               `camera` or `geolocation` from the current
//                               page; records the state the handlers left.
//   message SOURCE TEXT         WebMessageReceived with the string TEXT.
//   messagejson SOURCE JSON     WebMessageReceived with JSON that is not a
//                               string (TryGetWebMessageAsString fails).
//   navigate URL [user] [redirect]
//       a navigation the page starts: NavigationStarting with
//       IsUserInitiated / IsRedirected as given, recorded with whether it was
//       cancelled, then the load events as for Navigate.
//   newwindow URL [user]        NewWindowRequested; records Handled and
//                               whether a NewWindow was given.
//   wait MS                     a pause, through a timer.
//   navigation-fails STATUS [HTTP]
//       the next navigation (asked for by the host or the page) that is not
//       cancelled fails: no document, NavigationCompleted with IsSuccess
//       FALSE, the WebErrorStatus named (UNKNOWN, CERTIFICATE_IS_INVALID,
//       CERTIFICATE_EXPIRED, SERVER_UNREACHABLE, TIMEOUT, CONNECTION_RESET,
//       DISCONNECTED, CANNOT_CONNECT, HOST_NAME_NOT_RESOLVED,
//       OPERATION_CANCELED) and HttpStatusCode HTTP (0 when not given);
//       recorded as navigationFailed.
//   navigation-downloads
//       the next navigation that is not cancelled becomes a download, as
//       the runtime does it: DownloadStarting (recorded as downloadStarting),
//       no document, then NavigationCompleted with IsSuccess FALSE and
//       CONNECTION_ABORTED (recorded as navigationFailed).
//   process-failed KIND         ProcessFailed with the kind `browser`,
//                               `render`, `unresponsive` or `frame`;
//                               recorded as processFailed before it is
//                               raised. After `browser` a web view made
//                               again does not start the script over.
//   drag PATH                   the file PATH dragged onto the browser's
//                               window and dropped, through whatever drop
//                               target that window has then (the browser
//                               puts its own there when the controller is
//                               made); recorded as "drag".
// An unknown action records {"event":"scriptError",...} and ends the script.
// An action still waiting for a deferral when the controller is closed is
// recorded as {"event":"unfinished","action":"request URL"}.
//
// The record (TAMO_STANDIN_WEBVIEW_LOG; nothing when unset): one JSON object
// per line, "event" first, then the fields in a fixed order, for example
//   {"event":"environment","browserExecutableFolder":null,"userDataFolder":"C:\\u",
//    "apartment":"sta",...}
//   {"event":"setting","name":"IsWebMessageEnabled","value":true}
//   {"event":"addScript","id":"1","script":"..."}
//   {"event":"navigationStarting","uri":"...","userInitiated":false,"redirected":false,"cancelled":false}
//   {"event":"response","uri":"...","method":"POST","raised":true,"deferred":true,
//    "status":200,"reason":"OK","headers":[["Content-Type","text/plain"]],"body":"..."}
// Strings are JSON strings of the UTF-8 text (a response body: its bytes as
// they are, control characters escaped); a value not given is null. A
// response body is read from the stream's current position, as given. The
// events (fields in the order written; search for Record(" below):
//   environment   browserExecutableFolder, userDataFolder, apartment ("sta",
//                 "mta", "none", "other"), options (whether given), then each
//                 option: additionalBrowserArguments, language,
//                 targetCompatibleBrowserVersion,
//                 allowSingleSignOnUsingOSPrimaryAccount,
//                 exclusiveUserDataFolderAccess, isCustomCrashReportingEnabled,
//                 customSchemeRegistrations (a count),
//                 areBrowserExtensionsEnabled; through the client
//                 library's entry point then also entry (its name),
//                 runtimeKind (its runtime argument), module (this
//                 library's file), checkRunningInstance (its first
//                 argument's low byte: a C++ bool) and optionsAnswered (which
//                 options interfaces, by number, the object handed answers:
//                 "1,6"); written before a failure the test asks for, so that
//                 a failed call is seen too
//   createController parentIsWindow
//   bounds (left, top, right, bottom), visible (value), zoomFactor (value),
//   moveFocus (reason), parentWindow (isWindow),
//   notifyParentWindowPositionChanged, defaultBackgroundColor (a, r, g, b),
//   close
//   setting       name, value (every put on Settings..Settings9)
//   addScript (id, script), removeScript (id, found)
//   addHandler (name), removeHandler (name, found)
//   addFilter (uri, context, and sourceKinds for a filter by request
//   source), removeFilter (uri, context, found)
//   permission    kind, state ("default", "allow", "deny")
//   navigate (uri), navigateToString (html; then the load events as for a
//   navigation to a data: address, whose document is about:blank), reload,
//   stop, openDevToolsWindow
//   navigationFailed  uri, status, http
//   processFailed kind
//   executeScript (script), postWebMessageAsJson (json),
//   postWebMessageAsString (text)
//   navigationStarting  uri, userInitiated, redirected, cancelled
//   loaded        uri, scripts (the ids in place when the document was
//                 created); written between ContentLoading and
//                 NavigationCompleted
//   response      uri, method, raised (false: no filter matched or no
//                 handler, and nothing more), deferred, status (null: no
//                 response was put), reason, headers, body (null: no content)
//   message       source, delivered (false while IsWebMessageEnabled is off)
//   newWindow     uri, deferred, handled, newWindow (whether one was given)
//   drag          target ("browser": its own, "other", "none"), enterEffect,
//                 overEffect, dropEffect (each step's answer; 2, move,
//                 where none answered), browserCalls (what reached the
//                 browser's own target so far)
//   scriptEnd, scriptError (line, text), unfinished (action),
//   wrongThread (method)
//
// Threads: the thread that first calls CreateCoreWebView2EnvironmentWithOptions
// is the user interface thread; a call that changes state from any other is
// refused with RPC_E_WRONG_THREAD and recorded as
// {"event":"wrongThread","method":"Navigate"} (a deferral's Complete is
// recorded and still done; getters are not checked).
//
// TAMO_STANDIN_WEBVIEW_FAIL names one step to fail (see stand_in_webview.hpp).
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hdrop_medium.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_drop_target.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "stand_in_webview.hpp"

// OLE's two drag-and-drop interfaces with protected destructors: mingw's have
// public ones, which -Wnon-virtual-dtor flags on every class implementing
// them (ours are deleted as their own class, at the last Release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct DropTargetInterface : IDropTarget {
protected:
    ~DropTargetInterface() = default;
};
struct DataObjectInterface : IDataObject {
protected:
    ~DataObjectInterface() = default;
};
#pragma GCC diagnostic pop

template <>
struct tamo::platform::win32::InterfaceId<DropTargetInterface> {
    static constexpr IID value = iid_of<IDropTarget>();
};
template <>
struct tamo::platform::win32::InterfaceId<DataObjectInterface> {
    static constexpr IID value = iid_of<IDataObject>();
};

namespace {

using namespace tamo::platform::win32::wv2;
using tamo::platform::win32::ComPtr;
using tamo::platform::win32::CoString;
using tamo::platform::win32::iid_of;
namespace testing = tamo::platform::win32::testing;

// ---------------------------------------------------------------------------
// Text, environment, the record

std::wstring environment(const wchar_t* name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    value.resize(length < needed ? length : 0);
    return value;
}

bool failing(std::wstring_view step) {
    return environment(testing::kStandInWebViewFailVariable) == step;
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", u);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// One line of the record, written by write().
class Record {
public:
    explicit Record(const char* event) : line_(std::string("{\"event\":") + quoted(event)) {}

    Record& text(const char* key, std::wstring_view value) { return field(key, quoted(utf8(value))); }
    Record& text(const char* key, const std::wstring& value) { return text(key, std::wstring_view(value)); }
    // Null for a null string.
    Record& text(const char* key, const wchar_t* value) {
        return value == nullptr ? field(key, "null") : text(key, std::wstring_view(value));
    }
    Record& text(const char* key, const std::optional<std::wstring>& value) {
        return value ? text(key, std::wstring_view(*value)) : field(key, "null");
    }
    Record& ascii(const char* key, const char* value) { return field(key, quoted(value)); }
    Record& bytes(const char* key, std::string_view value) { return field(key, quoted(value)); }
    Record& flag(const char* key, bool value) { return field(key, value ? "true" : "false"); }
    Record& flag(const char* key, std::optional<bool> value) {
        return value ? flag(key, *value) : field(key, "null");
    }
    Record& number(const char* key, long long value) { return field(key, std::to_string(value)); }
    Record& real(const char* key, double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        return field(key, text);
    }
    Record& json(const char* key, const std::string& value) { return field(key, value); }

    void write() const {
        const std::wstring path = environment(testing::kStandInWebViewLogVariable);
        if (path.empty()) return;
        const std::string out = line_ + "}\n";
        FILE* file = _wfopen(path.c_str(), L"ab");
        if (file == nullptr) return;
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }

private:
    Record& field(const char* key, const std::string& value) {
        line_ += "," + quoted(key) + ":" + value;
        return *this;
    }
    std::string line_;
};

HRESULT give_string(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = CoString::copy_of(text).release();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

template <class Value>
HRESULT give(Value value, Value* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

template <class Interface>
HRESULT give_object(Interface* object, Interface** out) {
    if (out == nullptr) return E_POINTER;
    *out = object;
    if (object != nullptr) object->AddRef();
    return S_OK;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// ---------------------------------------------------------------------------
// The message queue of the thread that created the environment

// That thread: the one every call into the runtime must come from.
DWORD ui_thread = 0;

// Records a call from any other thread, which the real runtime does not
// allow: the stand-in refuses it with RPC_E_WRONG_THREAD (a deferral's
// Complete is recorded, then done).
bool off_ui_thread(const char* method) {
    if (GetCurrentThreadId() == ui_thread) return false;
    Record("wrongThread").ascii("method", method).write();
    return true;
}

// Any address inside this module.
const char kModuleAnchor = 0;

class Dispatcher {
public:
    // Never destroyed: tasks left at exit hold the host's objects, which
    // must not be released while the process comes down.
    static Dispatcher& instance() {
        static Dispatcher* const dispatcher = new Dispatcher;
        return *dispatcher;
    }

    // Runs `task` from the message loop; callable from any thread.
    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        PostMessageW(window_, kRun, 0, 0);
    }

    // Runs `task` from the message loop after `ms`.
    void after(UINT ms, std::function<void()> task) {
        const UINT_PTR id = next_timer_++;
        timers_[id] = std::move(task);
        SetTimer(window_, id, ms, nullptr);
    }

private:
    static constexpr UINT kRun = WM_APP + 1;

    Dispatcher() {
        ui_thread = GetCurrentThreadId();
        HMODULE self = nullptr;
        // Pinned: the message window's procedure must outlive any FreeLibrary.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&kModuleAnchor), &self);
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &Dispatcher::procedure;
        window_class.hInstance = self;
        window_class.lpszClassName = L"TamoStandInWebView";
        RegisterClassW(&window_class);
        window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  self, nullptr);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kRun) {
            instance().run_one();
            return 0;
        }
        if (message == WM_TIMER) {
            instance().fire(static_cast<UINT_PTR>(wparam));
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void run_one() {
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }

    void fire(UINT_PTR id) {
        KillTimer(window_, id);
        const auto found = timers_.find(id);
        if (found == timers_.end()) return;
        auto task = std::move(found->second);
        timers_.erase(found);
        task();
    }

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 1;
};

void post(std::function<void()> task) {
    Dispatcher::instance().post(std::move(task));
}

// ---------------------------------------------------------------------------
// COM objects

#define TAMO_NAMED(Interface) \
    { L"" #Interface, iid_of<Interface>() }

struct NamedInterface {
    const wchar_t* name;
    IID iid;
};

// Every interface the stand-in answers for, by name, for
// TAMO_STANDIN_WEBVIEW_WITHOUT.
const NamedInterface kNamedInterfaces[] = {
    TAMO_NAMED(ICoreWebView2Environment),
    TAMO_NAMED(ICoreWebView2Controller),
    TAMO_NAMED(ICoreWebView2Controller2),
    TAMO_NAMED(ICoreWebView2),
    TAMO_NAMED(ICoreWebView2_4),
    TAMO_NAMED(ICoreWebView2_22),
    TAMO_NAMED(ICoreWebView2Settings),
    TAMO_NAMED(ICoreWebView2Settings2),
    TAMO_NAMED(ICoreWebView2Settings3),
    TAMO_NAMED(ICoreWebView2Settings4),
    TAMO_NAMED(ICoreWebView2Settings5),
    TAMO_NAMED(ICoreWebView2Settings6),
    TAMO_NAMED(ICoreWebView2Settings7),
    TAMO_NAMED(ICoreWebView2Settings8),
    TAMO_NAMED(ICoreWebView2Settings9),
    TAMO_NAMED(ICoreWebView2Deferral),
    TAMO_NAMED(ICoreWebView2HttpHeadersCollectionIterator),
    TAMO_NAMED(ICoreWebView2HttpRequestHeaders),
    TAMO_NAMED(ICoreWebView2HttpResponseHeaders),
    TAMO_NAMED(ICoreWebView2WebResourceRequest),
    TAMO_NAMED(ICoreWebView2WebResourceResponse),
    TAMO_NAMED(ICoreWebView2WebResourceRequestedEventArgs),
    TAMO_NAMED(ICoreWebView2WebResourceRequestedEventArgs2),
    TAMO_NAMED(ICoreWebView2WebMessageReceivedEventArgs),
    TAMO_NAMED(ICoreWebView2NavigationStartingEventArgs),
    TAMO_NAMED(ICoreWebView2NavigationCompletedEventArgs),
    TAMO_NAMED(ICoreWebView2NavigationCompletedEventArgs2),
    TAMO_NAMED(ICoreWebView2ProcessFailedEventArgs),
    TAMO_NAMED(ICoreWebView2NewWindowRequestedEventArgs),
    TAMO_NAMED(ICoreWebView2WindowFeatures),
    TAMO_NAMED(ICoreWebView2SourceChangedEventArgs),
    TAMO_NAMED(ICoreWebView2ContentLoadingEventArgs),
    TAMO_NAMED(ICoreWebView2PermissionRequestedEventArgs),
};

#undef TAMO_NAMED

bool left_out(const IID& iid) {
    const std::wstring without = environment(testing::kStandInWebViewWithoutVariable);
    if (without.empty()) return false;
    for (const auto& named : kNamedInterfaces) {
        if (named.iid != iid) continue;
        std::size_t start = 0;
        while (start <= without.size()) {
            std::size_t end = without.find(L',', start);
            if (end == std::wstring::npos) end = without.size();
            if (std::wstring_view(without).substr(start, end - start) == named.name) return true;
            start = end + 1;
        }
    }
    return false;
}

// An object whose most derived interface is `Most`; QueryInterface answers
// IUnknown and each of `Answered` (bases of `Most`, or `Most` itself).
template <class Most, class... Answered>
class Object : public Most {
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (requested == iid_of<IUnknown>()) {
            *out = static_cast<IUnknown*>(this);
        } else {
            ((*out == nullptr && requested == iid_of<Answered>() && !left_out(requested)
                  ? void(*out = static_cast<Answered*>(this))
                  : void()),
             ...);
        }
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    LONG references_ = 1;
};

template <class T, class... Arguments>
ComPtr<T> make(Arguments&&... arguments) {
    return ComPtr<T>::adopt(new T(std::forward<Arguments>(arguments)...));
}

std::int64_t next_token() {
    static std::int64_t token = 0;
    return ++token;
}

// ---------------------------------------------------------------------------
// File drag and drop

// The drop target the browser puts on its window; it counts what reaches it.
class BrowserDropTarget final : public Object<DropTargetInterface, DropTargetInterface> {
public:
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return took(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return took(effect); }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return took(nullptr); }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return took(effect);
    }
    long long calls() const { return calls_; }

private:
    HRESULT took(DWORD* effect) {
        ++calls_;
        if (effect != nullptr) *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
    long long calls_ = 0;
};

// One file dragged from the desktop, as CF_HDROP in global memory.
class DraggedFile final : public Object<DataObjectInterface, DataObjectInterface> {
public:
    explicit DraggedFile(std::wstring path) : path_(std::move(path)) {}

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (format == nullptr || medium == nullptr) return E_POINTER;
        if (format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0) return DV_E_FORMATETC;
        return testing::put_hdrop({path_}, medium);
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format != nullptr && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::wstring path_;
};

// The browser's own window inside the host's, with the browser's drop
// target on it, from the controller's creation to its Close.
class BrowserWindow {
public:
    explicit BrowserWindow(HWND parent)
        : window_(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                                  nullptr, nullptr)),
          target_(make<BrowserDropTarget>()) {
        // Where OLE is not initialised the window has no target, as the
        // real browser's would not.
        if (window_ != nullptr) (void)RegisterDragDrop(window_, target_.get());
    }
    ~BrowserWindow() { close(); }
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    void close() {
        if (window_ == nullptr) return;
        // Whatever target is there now; the host should have taken its own
        // back already.
        (void)RevokeDragDrop(window_);
        DestroyWindow(window_);
        window_ = nullptr;
    }

    // A file dragged over the window and dropped there, handed to the drop
    // target the window has now as OLE would, then recorded: which target
    // that was ("browser", "other": the host's, "none"), the effect each
    // step answered, and how many calls reached the browser's own target.
    void drag_file(const std::wstring& path) const {
        auto* target = window_ != nullptr
                           ? static_cast<IDropTarget*>(GetPropW(window_, L"OleDropTargetInterface"))
                           : nullptr;
        const bool browsers = target != nullptr && target == static_cast<IDropTarget*>(target_.get());
        DWORD entered = DROPEFFECT_MOVE;
        DWORD moved = DROPEFFECT_MOVE;
        DWORD dropped = DROPEFFECT_MOVE;
        if (target != nullptr) {
            const auto file = make<DraggedFile>(path);
            POINT at{0, 0};
            ClientToScreen(window_, &at);
            const POINTL point{at.x, at.y};
            (void)target->DragEnter(file.get(), MK_LBUTTON, point, &entered);
            (void)target->DragOver(MK_LBUTTON, point, &moved);
            (void)target->Drop(file.get(), 0, point, &dropped);
        }
        Record("drag")
            .ascii("target", target == nullptr ? "none"
                             : browsers        ? "browser"
                                               : "other")
            .number("enterEffect", entered)
            .number("overEffect", moved)
            .number("dropEffect", dropped)
            .number("browserCalls", target_->calls())
            .write();
    }

private:
    HWND window_;
    ComPtr<BrowserDropTarget> target_;
};

// The handlers of one event.
template <class Handler>
class Handlers {
public:
    explicit Handlers(const char* name) : name_(name) {}

    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        token->value = next_token();
        list_.emplace_back(token->value, ComPtr<Handler>::share(handler));
        Record("addHandler").ascii("name", name_).write();
        return S_OK;
    }
    HRESULT remove(EventRegistrationToken token) {
        bool found = false;
        for (auto it = list_.begin(); it != list_.end(); ++it) {
            if (it->first == token.value) {
                list_.erase(it);
                found = true;
                break;
            }
        }
        Record("removeHandler").ascii("name", name_).flag("found", found).write();
        return S_OK;
    }
    template <class Arguments>
    void raise(ICoreWebView2* sender, Arguments* arguments) {
        const auto copy = list_;
        for (const auto& entry : copy) entry.second->Invoke(sender, arguments);
    }
    bool empty() const { return list_.empty(); }
    void clear() { list_.clear(); }

private:
    const char* name_;
    std::vector<std::pair<std::int64_t, ComPtr<Handler>>> list_;
};

// E_BOUNDS, which mingw's headers do not always declare.
constexpr HRESULT kBounds = static_cast<HRESULT>(0x8000000B);

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

class HeadersIterator final
    : public Object<ICoreWebView2HttpHeadersCollectionIterator, ICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit HeadersIterator(HeaderList headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        *name = nullptr;
        *value = nullptr;
        if (at_ >= headers_.size()) return kBounds;
        const HRESULT named = give_string(headers_[at_].first, name);
        if (FAILED(named)) return named;
        return give_string(headers_[at_].second, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        return give<BOOL>(at_ < headers_.size(), has);
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        if (has == nullptr) return E_POINTER;
        if (at_ < headers_.size()) ++at_;
        *has = at_ < headers_.size();
        return S_OK;
    }

private:
    HeaderList headers_;
    std::size_t at_ = 0;
};

HeaderList matching(const HeaderList& headers, std::wstring_view name) {
    HeaderList found;
    for (const auto& header : headers) {
        if (same_name(header.first, name)) found.push_back(header);
    }
    return found;
}

HRESULT give_iterator(HeaderList headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
    if (out == nullptr) return E_POINTER;
    *out = make<HeadersIterator>(std::move(headers)).detach();
    return S_OK;
}

HRESULT give_first(const HeaderList& headers, LPCWSTR name, LPWSTR* value) {
    if (name == nullptr || value == nullptr) return E_POINTER;
    *value = nullptr;
    const auto found = matching(headers, name);
    if (found.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return give_string(found.front().second, value);
}

class RequestHeaders final : public Object<ICoreWebView2HttpRequestHeaders, ICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(HeaderList headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        return give_first(headers_, name, value);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                         ICoreWebView2HttpHeadersCollectionIterator** out) override {
        if (name == nullptr) return E_POINTER;
        return give_iterator(matching(headers_, name), out);
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        if (name == nullptr) return E_POINTER;
        return give<BOOL>(!matching(headers_, name).empty(), value);
    }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        RemoveHeader(name);
        headers_.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
        if (name == nullptr) return E_POINTER;
        std::erase_if(headers_, [&](const auto& header) { return same_name(header.first, name); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        return give_iterator(headers_, out);
    }

private:
    HeaderList headers_;
};

class ResponseHeaders final
    : public Object<ICoreWebView2HttpResponseHeaders, ICoreWebView2HttpResponseHeaders> {
public:
    explicit ResponseHeaders(HeaderList headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
        if (name == nullptr || value == nullptr) return E_POINTER;
        headers_.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        if (name == nullptr) return E_POINTER;
        return give<BOOL>(!matching(headers_, name).empty(), value);
    }
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        return give_first(headers_, name, value);
    }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                         ICoreWebView2HttpHeadersCollectionIterator** out) override {
        if (name == nullptr) return E_POINTER;
        return give_iterator(matching(headers_, name), out);
    }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        return give_iterator(headers_, out);
    }

private:
    HeaderList headers_;
};

ComPtr<IStream> stream_of(std::string_view bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
    ULONG written = 0;
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// The rest of a stream from where it stands.
std::string rest_of(IStream* stream) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        const HRESULT status = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(status) || read == 0) break;
        bytes.append(buffer, read);
        if (status == S_FALSE) break;
    }
    return bytes;
}

class Request final : public Object<ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
public:
    Request(std::wstring uri, std::wstring method, HeaderList headers, ComPtr<IStream> content)
        : uri_(std::move(uri)),
          method_(std::move(method)),
          content_(std::move(content)),
          headers_(make<RequestHeaders>(std::move(headers))) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
        if (uri == nullptr) return E_POINTER;
        uri_ = uri;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give_string(method_, method); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
        if (method == nullptr) return E_POINTER;
        method_ = method;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_object(content_.get(), content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = ComPtr<IStream>::share(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        return give_object<ICoreWebView2HttpRequestHeaders>(headers_.get(), headers);
    }

    const std::wstring& uri() const { return uri_; }
    const std::wstring& method() const { return method_; }

private:
    std::wstring uri_;
    std::wstring method_;
    ComPtr<IStream> content_;
    ComPtr<RequestHeaders> headers_;
};

class Response final : public Object<ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
public:
    Response(ComPtr<IStream> content, int status, std::wstring reason, HeaderList headers)
        : content_(std::move(content)),
          status_(status),
          reason_(std::move(reason)),
          headers_(make<ResponseHeaders>(std::move(headers))) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_object(content_.get(), content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = ComPtr<IStream>::share(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
        return give_object<ICoreWebView2HttpResponseHeaders>(headers_.get(), headers);
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return give(status_, status); }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override {
        return give_string(reason_, reason);
    }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
        if (reason == nullptr) return E_POINTER;
        reason_ = reason;
        return S_OK;
    }

private:
    ComPtr<IStream> content_;
    int status_;
    std::wstring reason_;
    ComPtr<ResponseHeaders> headers_;
};

// "Name: value" lines separated by CRLF (a lone LF is taken too).
HeaderList parse_header_lines(std::wstring_view text) {
    HeaderList headers;
    while (!text.empty()) {
        std::size_t end = text.find(L'\n');
        std::wstring_view line = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        const std::size_t colon = line.find(L':');
        if (colon == std::wstring_view::npos) continue;
        std::wstring_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
        headers.emplace_back(std::wstring(line.substr(0, colon)), std::wstring(value));
    }
    return headers;
}

// A deferral; `done` runs from the message loop once Complete is called
// (from any thread).
class Deferral final : public Object<ICoreWebView2Deferral, ICoreWebView2Deferral> {
public:
    explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
    // Allowed from any thread; recorded when off the user interface thread.
    HRESULT STDMETHODCALLTYPE Complete() override {
        off_ui_thread(__func__);
        std::function<void()> done;
        {
            const std::lock_guard lock(mutex_);
            if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
            done = std::move(done_);
            done_ = nullptr;
        }
        post(std::move(done));
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::function<void()> done_;
};

// What event arguments with a deferral share: the event is over when the
// handlers have returned and every deferral taken is complete.
class Deferrable {
public:
    HRESULT take(ICoreWebView2Deferral** out) {
        if (out == nullptr) return E_POINTER;
        ++open_;
        deferred_ = true;
        *out = make<Deferral>([this, keep = hold()] {
                   --open_;
                   finish_if_over();
               }).detach();
        return S_OK;
    }
    // Runs `then` (once) when the event is over.
    void when_over(std::function<void()> then) {
        then_ = std::move(then);
        raised_ = true;
        finish_if_over();
    }
    bool deferred() const { return deferred_; }

protected:
    virtual ComPtr<IUnknown> hold() = 0;
    ~Deferrable() = default;

private:
    void finish_if_over() {
        if (!raised_ || open_ != 0 || !then_) return;
        auto then = std::move(then_);
        then_ = nullptr;
        then();
    }
    int open_ = 0;
    bool deferred_ = false;
    bool raised_ = false;
    std::function<void()> then_;
};

class WebResourceRequestedArgs final
    : public Object<ICoreWebView2WebResourceRequestedEventArgs2, ICoreWebView2WebResourceRequestedEventArgs,
                    ICoreWebView2WebResourceRequestedEventArgs2>,
      public Deferrable {
public:
    WebResourceRequestedArgs(ComPtr<Request> request, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source)
        : request_(std::move(request)), source_(source) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
        return give_object<ICoreWebView2WebResourceRequest>(request_.get(), request);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
        return give_object(response_.get(), response);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        return take(deferral);
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
        return give(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, context);
    }
    HRESULT STDMETHODCALLTYPE
    get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) override {
        return give(source_, kind);
    }

    const ComPtr<Request>& request() const { return request_; }
    const ComPtr<ICoreWebView2WebResourceResponse>& response() const { return response_; }

private:
    ComPtr<IUnknown> hold() override { return ComPtr<IUnknown>::share(static_cast<IUnknown*>(this)); }
    ComPtr<Request> request_;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_;
    ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class PermissionRequestedArgs final
    : public Object<ICoreWebView2PermissionRequestedEventArgs, ICoreWebView2PermissionRequestedEventArgs> {
public:
    PermissionRequestedArgs(std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
        : uri_(std::move(uri)), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
        return give(kind_, kind);
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give<BOOL>(TRUE, value); }
    HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
        return give(state_, state);
    }
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (state < COREWEBVIEW2_PERMISSION_STATE_DEFAULT || state > COREWEBVIEW2_PERMISSION_STATE_DENY) {
            return E_INVALIDARG;
        }
        state_ = state;
        return S_OK;
    }
    // Not offered: the shell answers at once.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }

    COREWEBVIEW2_PERMISSION_STATE state() const { return state_; }

private:
    std::wstring uri_;
    COREWEBVIEW2_PERMISSION_KIND kind_;
    COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class WebMessageArgs final
    : public Object<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs> {
public:
    WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text)
        : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return give_string(source_, value); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
        return give_string(json_, value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!text_) return E_INVALIDARG;
        return give_string(*text_, value);
    }

private:
    std::wstring source_;
    std::wstring json_;
    std::optional<std::wstring> text_;
};

class NavigationStartingArgs final
    : public Object<ICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationStartingArgs(std::wstring uri, bool user, bool redirected, UINT64 id)
        : uri_(std::move(uri)),
          user_(user),
          redirected_(redirected),
          id_(id),
          headers_(make<RequestHeaders>(HeaderList{})) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give<BOOL>(user_, value); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
        return give<BOOL>(redirected_, value);
    }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
        return give_object<ICoreWebView2HttpRequestHeaders>(headers_.get(), headers);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return give<BOOL>(cancel_, value); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        cancel_ = value != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return give(id_, value); }

    bool cancelled() const { return cancel_; }

private:
    std::wstring uri_;
    bool user_;
    bool redirected_;
    UINT64 id_;
    bool cancel_ = false;
    ComPtr<RequestHeaders> headers_;
};

class NavigationCompletedArgs final
    : public Object<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs,
                    ICoreWebView2NavigationCompletedEventArgs2> {
public:
    NavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 id, int http = 0)
        : success_(success), status_(status), id_(id), http_(http) {}
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* value) override { return give(http_, value); }
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return give<BOOL>(success_, value); }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
        return give(status_, value);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return give(id_, value); }

private:
    bool success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    UINT64 id_;
    int http_;
};

class ProcessFailedArgs final
    : public Object<ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* value) override {
        return give(kind_, value);
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Nothing of it is asked for by the host.
class DownloadStartingArgs final
    : public Object<ICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadStartingEventArgs> {};

// A navigation's failure as a page script names it.
struct NamedStatus {
    const wchar_t* name;
    COREWEBVIEW2_WEB_ERROR_STATUS status;
};
const NamedStatus kNamedStatuses[] = {
    {L"UNKNOWN", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    {L"CERTIFICATE_IS_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
    {L"CERTIFICATE_EXPIRED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
    {L"SERVER_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    {L"TIMEOUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    {L"CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    {L"DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    {L"CANNOT_CONNECT", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    {L"HOST_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    {L"OPERATION_CANCELED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
};

struct NamedProcessKind {
    const wchar_t* name;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};
const NamedProcessKind kNamedProcessKinds[] = {
    {L"browser", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
    {L"render", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
    {L"unresponsive", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
    {L"frame", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
};

// The failure the next navigation ends in, if a page script asked for one.
struct NavigationFailure {
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    int http;
    bool download = false;  // a download took it over
};

// Once the page script has said the browser process is gone, a web view
// made again does not start it over.
bool g_browser_gone = false;

class SourceChangedArgs final
    : public Object<ICoreWebView2SourceChangedEventArgs, ICoreWebView2SourceChangedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override { return give<BOOL>(TRUE, value); }
};

class ContentLoadingArgs final
    : public Object<ICoreWebView2ContentLoadingEventArgs, ICoreWebView2ContentLoadingEventArgs> {
public:
    explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return give<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override { return give(id_, value); }

private:
    UINT64 id_;
};

// window.open without features.
class WindowFeatures final : public Object<ICoreWebView2WindowFeatures, ICoreWebView2WindowFeatures> {
public:
    HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) override { return give<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) override { return give<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) override { return give<UINT32>(0, value); }
    HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) override { return give<UINT32>(0, value); }
    HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override { return give<UINT32>(0, value); }
    HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override { return give<UINT32>(0, value); }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) override {
        return give<BOOL>(TRUE, value);
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) override {
        return give<BOOL>(TRUE, value);
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) override {
        return give<BOOL>(TRUE, value);
    }
    HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) override {
        return give<BOOL>(TRUE, value);
    }
};

class NewWindowArgs final
    : public Object<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs>,
      public Deferrable {
public:
    NewWindowArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_string(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        new_window_ = ComPtr<ICoreWebView2>::share(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        return give_object(new_window_.get(), window);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        handled_ = handled != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give<BOOL>(handled_, handled); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give<BOOL>(user_, value); }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        return take(deferral);
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) override {
        if (value == nullptr) return E_POINTER;
        *value = make<WindowFeatures>().detach();
        return S_OK;
    }

    bool handled() const { return handled_; }
    bool new_window_given() const { return static_cast<bool>(new_window_); }

private:
    ComPtr<IUnknown> hold() override { return ComPtr<IUnknown>::share(static_cast<IUnknown*>(this)); }
    std::wstring uri_;
    bool user_;
    bool handled_ = false;
    ComPtr<ICoreWebView2> new_window_;
};

// ---------------------------------------------------------------------------
// Settings: every put is recorded

#define TAMO_BOOL_SETTING(Name, initial)                                        \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                \
        return give<BOOL>(Name##_, value);                                      \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                 \
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;                 \
        if (failing(L"setting:" #Name)) return testing::kStandInWebViewFailure; \
        Name##_ = value != FALSE;                                               \
        Record("setting").ascii("name", #Name).flag("value", Name##_).write();  \
        return S_OK;                                                            \
    }                                                                           \
    bool Name##_ = initial;

class Settings final : public Object<ICoreWebView2Settings9, ICoreWebView2Settings, ICoreWebView2Settings2,
                                     ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                                     ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8,
                                     ICoreWebView2Settings9> {
public:
    // The runtime's defaults.
    TAMO_BOOL_SETTING(IsScriptEnabled, true)
    TAMO_BOOL_SETTING(IsWebMessageEnabled, true)
    TAMO_BOOL_SETTING(AreDefaultScriptDialogsEnabled, true)
    TAMO_BOOL_SETTING(IsStatusBarEnabled, true)
    TAMO_BOOL_SETTING(AreDevToolsEnabled, true)
    TAMO_BOOL_SETTING(AreDefaultContextMenusEnabled, true)
    TAMO_BOOL_SETTING(AreHostObjectsAllowed, true)
    TAMO_BOOL_SETTING(IsZoomControlEnabled, true)
    TAMO_BOOL_SETTING(IsBuiltInErrorPageEnabled, true)
    TAMO_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, true)
    TAMO_BOOL_SETTING(IsPasswordAutosaveEnabled, false)
    TAMO_BOOL_SETTING(IsGeneralAutofillEnabled, true)
    TAMO_BOOL_SETTING(IsPinchZoomEnabled, true)
    TAMO_BOOL_SETTING(IsSwipeNavigationEnabled, true)
    TAMO_BOOL_SETTING(IsReputationCheckingRequired, true)
    TAMO_BOOL_SETTING(IsNonClientRegionSupportEnabled, false)

    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
        return give_string(user_agent_, value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (value == nullptr) return E_POINTER;
        user_agent_ = value;
        Record("setting").ascii("name", "UserAgent").text("value", user_agent_).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) override {
        return give(hidden_pdf_items_, value);
    }
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        hidden_pdf_items_ = value;
        Record("setting").ascii("name", "HiddenPdfToolbarItems").number("value", value).write();
        return S_OK;
    }

private:
    std::wstring user_agent_ =
        L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/143.0.0.0 "
        L"Safari/537.36 Edg/143.0.0.0";
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS hidden_pdf_items_ = COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE;
};

#undef TAMO_BOOL_SETTING

// ---------------------------------------------------------------------------
// The page script

// One line: words, then the rest.
class ScriptLine {
public:
    explicit ScriptLine(std::wstring_view text) : text_(text) {}

    std::optional<std::wstring> word() {
        skip_spaces();
        if (at_ >= text_.size()) return std::nullopt;
        const std::size_t end = std::min(text_.find(L' ', at_), text_.size());
        const auto word = text_.substr(at_, end - at_);
        at_ = end;
        return unescape(word);
    }
    std::wstring rest() {
        skip_spaces();
        const auto rest = text_.substr(std::min(at_, text_.size()));
        at_ = text_.size();
        return unescape(rest);
    }

private:
    void skip_spaces() {
        while (at_ < text_.size() && text_[at_] == L' ') ++at_;
    }
    static std::wstring unescape(std::wstring_view text) {
        std::wstring out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != L'\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            switch (text[++i]) {
                case L's':
                    out += L' ';
                    break;
                case L'n':
                    out += L'\n';
                    break;
                case L'r':
                    out += L'\r';
                    break;
                case L't':
                    out += L'\t';
                    break;
                default:
                    out += text[i];
            }
        }
        return out;
    }
    std::wstring_view text_;
    std::size_t at_ = 0;
};

std::vector<std::wstring> script_lines() {
    const std::wstring path = environment(testing::kStandInWebViewScriptVariable);
    std::vector<std::wstring> lines;
    if (path.empty()) return lines;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        Record("scriptError").number("line", 0).text("text", L"cannot open " + path).write();
        return lines;
    }
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
    const std::wstring text = widen(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A filter's address pattern: `*` matches any run of characters.
bool matches(std::wstring_view pattern, std::wstring_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == L'*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (matches(pattern.substr(1), text.substr(skip))) return true;
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() && matches(pattern.substr(1), text.substr(1));
}

std::wstring json_string(std::wstring_view text) {
    return widen(quoted(utf8(text)));
}

// ---------------------------------------------------------------------------
// The web view

#define TAMO_PLACEHOLDER_EVENT(Name)                                                \
    HRESULT STDMETHODCALLTYPE add_##Name(void*, EventRegistrationToken*) override { \
        return E_NOTIMPL;                                                           \
    }                                                                               \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override {      \
        return E_NOTIMPL;                                                           \
    }

#define TAMO_EVENT(Name)                                                             \
    HRESULT STDMETHODCALLTYPE add_##Name(ICoreWebView2##Name##EventHandler* handler, \
                                         EventRegistrationToken* token) override {   \
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;                      \
        if (closed_) return kClosed;                                                 \
        return Name##_.add(handler, token);                                          \
    }                                                                                \
    HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override { \
        return Name##_.remove(token);                                                \
    }                                                                                \
    Handlers<ICoreWebView2##Name##EventHandler> Name##_{#Name};

const HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// Every slot ICoreWebView2_22 inherits from ICoreWebView2_2 ... _21.
#define TAMO_UNUSED_SLOT(n)                         \
    HRESULT STDMETHODCALLTYPE slot_##n() override { \
        return E_NOTIMPL;                           \
    }                                               \
    static_assert(true)

// Where a request of the page script comes from, as its first word says.
struct RequestSource {
    const wchar_t* word;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind;
};
constexpr RequestSource kRequestSources[] = {
    {L"request", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT},
    {L"serviceworkerrequest", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER},
    {L"sharedworkerrequest", COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER},
};

struct RequestFilter {
    std::wstring uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds;
};

class WebView final : public Object<ICoreWebView2_22, ICoreWebView2, ICoreWebView2_4, ICoreWebView2_22> {
public:
    // The browser's window goes with the web view's close.
    explicit WebView(HWND parent) : settings_(make<Settings>()), browser_window_(parent) {}

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        return give_object<ICoreWebView2Settings>(settings_.get(), settings);
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return give_string(source_, uri); }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (uri == nullptr) return E_POINTER;
        Record("navigate").text("uri", uri).write();
        if (std::wstring_view(uri).find(L':') == std::wstring_view::npos) return E_INVALIDARG;
        post([self = hold(), target = std::wstring(uri)] {
            self->navigate_to(target, false, false, [self](bool loaded) {
                if (loaded) self->start_script();
            });
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (html == nullptr) return E_POINTER;
        Record("navigateToString").text("html", html).write();
        // A document of its own, which the browser names about:blank; the
        // document-creation scripts run in it as in any other.
        post([self = hold()] {
            self->navigate_to(L"data:text/html;charset=utf-8,", false, false, [](bool) {});
        });
        return S_OK;
    }
    TAMO_EVENT(NavigationStarting)
    TAMO_EVENT(ContentLoading)
    TAMO_EVENT(SourceChanged)
    TAMO_PLACEHOLDER_EVENT(HistoryChanged)
    TAMO_EVENT(NavigationCompleted)
    TAMO_PLACEHOLDER_EVENT(FrameNavigationStarting)
    TAMO_PLACEHOLDER_EVENT(FrameNavigationCompleted)
    TAMO_PLACEHOLDER_EVENT(ScriptDialogOpening)
    TAMO_EVENT(PermissionRequested)
    TAMO_EVENT(ProcessFailed)

    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (script == nullptr) return E_POINTER;
        const std::wstring id = std::to_wstring(++last_script_id_);
        const bool refused = failing(L"script");
        if (!refused) scripts_.emplace_back(id, script);
        Record("addScript").text("id", id).text("script", script).write();
        if (handler != nullptr) {
            post([done = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(
                      handler),
                  id, refused] {
                if (refused) {
                    done->Invoke(testing::kStandInWebViewFailure, nullptr);
                } else {
                    done->Invoke(S_OK, id.c_str());
                }
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (id == nullptr) return E_POINTER;
        const auto removed = std::erase_if(scripts_, [&](const auto& script) { return script.first == id; });
        Record("removeScript").text("id", id).flag("found", removed != 0).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (script == nullptr) return E_POINTER;
        Record("executeScript").text("script", script).write();
        if (handler != nullptr) {
            post([done = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler)] {
                done->Invoke(S_OK, L"null");
            });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CapturePreview(void*, void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reload() override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        Record("reload").write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (json == nullptr) return E_POINTER;
        Record("postWebMessageAsJson").text("json", json).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (text == nullptr) return E_POINTER;
        Record("postWebMessageAsString").text("text", text).write();
        return S_OK;
    }
    TAMO_EVENT(WebMessageReceived)
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, void*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
        return give<UINT32>(GetCurrentProcessId(), value);
    }
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return give<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return give<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        Record("stop").write();
        return S_OK;
    }
    TAMO_EVENT(NewWindowRequested)
    TAMO_PLACEHOLDER_EVENT(DocumentTitleChanged)
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return give_string(L"", title); }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
        Record("openDevToolsWindow").write();
        return S_OK;
    }
    TAMO_PLACEHOLDER_EVENT(ContainsFullScreenElementChanged)
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
        return give<BOOL>(FALSE, value);
    }
    TAMO_EVENT(WebResourceRequested)
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (uri == nullptr) return E_POINTER;
        if (context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
            context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
            return E_INVALIDARG;
        }
        // The plain filter sees the documents' requests only.
        filters_.push_back({uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
        Record("addFilter").text("uri", uri).number("context", context).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (uri == nullptr) return E_POINTER;
        if (context < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
            context > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
            return E_INVALIDARG;
        }
        filters_.push_back({uri, context, kinds});
        Record("addFilter")
            .text("uri", uri)
            .number("context", context)
            .number("sourceKinds", static_cast<long long>(kinds))
            .write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (uri == nullptr) return E_POINTER;
        const auto removed = std::erase_if(filters_, [&](const RequestFilter& filter) {
            return filter.uri == uri && filter.context == context && filter.kinds == kinds;
        });
        return removed != 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    // clang-format off
    TAMO_UNUSED_SLOT(61); TAMO_UNUSED_SLOT(62); TAMO_UNUSED_SLOT(63); TAMO_UNUSED_SLOT(64); TAMO_UNUSED_SLOT(65);
    TAMO_UNUSED_SLOT(66); TAMO_UNUSED_SLOT(67); TAMO_UNUSED_SLOT(68); TAMO_UNUSED_SLOT(69); TAMO_UNUSED_SLOT(70);
    TAMO_UNUSED_SLOT(71); TAMO_UNUSED_SLOT(72); TAMO_UNUSED_SLOT(73); TAMO_UNUSED_SLOT(74);
    TAMO_UNUSED_SLOT(77); TAMO_UNUSED_SLOT(78); TAMO_UNUSED_SLOT(79); TAMO_UNUSED_SLOT(80);
    TAMO_UNUSED_SLOT(81); TAMO_UNUSED_SLOT(82); TAMO_UNUSED_SLOT(83); TAMO_UNUSED_SLOT(84); TAMO_UNUSED_SLOT(85);
    TAMO_UNUSED_SLOT(86); TAMO_UNUSED_SLOT(87); TAMO_UNUSED_SLOT(88); TAMO_UNUSED_SLOT(89); TAMO_UNUSED_SLOT(90);
    TAMO_UNUSED_SLOT(91); TAMO_UNUSED_SLOT(92); TAMO_UNUSED_SLOT(93); TAMO_UNUSED_SLOT(94); TAMO_UNUSED_SLOT(95);
    TAMO_UNUSED_SLOT(96); TAMO_UNUSED_SLOT(97); TAMO_UNUSED_SLOT(98); TAMO_UNUSED_SLOT(99); TAMO_UNUSED_SLOT(100);
    TAMO_UNUSED_SLOT(101); TAMO_UNUSED_SLOT(102); TAMO_UNUSED_SLOT(103); TAMO_UNUSED_SLOT(104); TAMO_UNUSED_SLOT(105);
    TAMO_UNUSED_SLOT(106); TAMO_UNUSED_SLOT(107); TAMO_UNUSED_SLOT(108); TAMO_UNUSED_SLOT(109); TAMO_UNUSED_SLOT(110);
    TAMO_UNUSED_SLOT(111); TAMO_UNUSED_SLOT(112); TAMO_UNUSED_SLOT(113); TAMO_UNUSED_SLOT(114); TAMO_UNUSED_SLOT(115);
    TAMO_UNUSED_SLOT(116); TAMO_UNUSED_SLOT(117); TAMO_UNUSED_SLOT(118); TAMO_UNUSED_SLOT(119); TAMO_UNUSED_SLOT(120);
    TAMO_UNUSED_SLOT(121); TAMO_UNUSED_SLOT(122);
    // clang-format on
    HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (uri == nullptr) return E_POINTER;
        const auto removed = std::erase_if(filters_, [&](const RequestFilter& filter) {
            return filter.uri == uri && filter.context == context &&
                   filter.kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
        });
        Record("removeFilter")
            .text("uri", uri)
            .number("context", context)
            .flag("found", removed != 0)
            .write();
        return removed != 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    TAMO_PLACEHOLDER_EVENT(WindowCloseRequested)
    TAMO_EVENT(DownloadStarting)

    // The controller closed: events stop, handlers are let go, the script ends.
    void close() {
        closed_ = true;
        if (!waiting_for_.empty()) Record("unfinished").text("action", waiting_for_).write();
        NavigationStarting_.clear();
        ContentLoading_.clear();
        SourceChanged_.clear();
        NavigationCompleted_.clear();
        WebMessageReceived_.clear();
        NewWindowRequested_.clear();
        WebResourceRequested_.clear();
        PermissionRequested_.clear();
        ProcessFailed_.clear();
        DownloadStarting_.clear();
        browser_window_.close();
    }

private:
    ComPtr<WebView> hold() { return ComPtr<WebView>::share(this); }

    // NavigationStarting now; the load events (or the cancelled completion)
    // in a later turn of the loop; then `done(loaded)`.
    void navigate_to(const std::wstring& uri, bool user, bool redirected, std::function<void(bool)> done) {
        if (closed_) return;
        const UINT64 id = ++last_navigation_id_;
        const auto starting = make<NavigationStartingArgs>(uri, user, redirected, id);
        NavigationStarting_.raise(this, starting.get());
        const bool cancelled = starting->cancelled();
        Record("navigationStarting")
            .text("uri", uri)
            .flag("userInitiated", user)
            .flag("redirected", redirected)
            .flag("cancelled", cancelled)
            .write();
        std::optional<NavigationFailure> failure;
        if (!cancelled) std::swap(failure, next_failure_);
        post([self = hold(), uri, id, cancelled, failure, finish = std::move(done)] {
            if (self->closed_) return;
            if (failure && failure->download) {
                Record("downloadStarting").text("uri", uri).write();
                const auto download = make<DownloadStartingArgs>();
                self->DownloadStarting_.raise(self.get(), download.get());
            }
            if (failure) {
                Record("navigationFailed")
                    .text("uri", uri)
                    .number("status", failure->status)
                    .number("http", failure->http)
                    .write();
                const auto completed =
                    make<NavigationCompletedArgs>(false, failure->status, id, failure->http);
                self->NavigationCompleted_.raise(self.get(), completed.get());
                finish(false);
                return;
            }
            if (cancelled) {
                const auto completed = make<NavigationCompletedArgs>(
                    false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, id);
                self->NavigationCompleted_.raise(self.get(), completed.get());
                finish(false);
                return;
            }
            self->source_ = uri.starts_with(L"data:") ? L"about:blank" : uri;
            const auto changed = make<SourceChangedArgs>();
            self->SourceChanged_.raise(self.get(), changed.get());
            const auto loading = make<ContentLoadingArgs>(id);
            self->ContentLoading_.raise(self.get(), loading.get());
            std::string ids = "[";
            for (const auto& script : self->scripts_)
                ids += (ids.size() > 1 ? "," : "") + quoted(utf8(script.first));
            Record("loaded").text("uri", self->source_).json("scripts", ids + "]").write();
            const auto completed =
                make<NavigationCompletedArgs>(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id);
            self->NavigationCompleted_.raise(self.get(), completed.get());
            finish(true);
        });
    }

    void start_script() {
        if (script_started_ || g_browser_gone) return;
        script_started_ = true;
        script_ = script_lines();
        if (script_.empty() && environment(testing::kStandInWebViewScriptVariable).empty()) return;
        next_action();
    }

    // "${KEY}" in a line stands for the invocation key the page scripts
    // hold, as a page would read it from its own scripts: the text after
    // `const KEY = "` in the first added script that has one.
    std::wstring with_page_key(std::wstring line) const {
        static constexpr std::wstring_view kMarker = L"const KEY = \"";
        static constexpr std::wstring_view kPlaceholder = L"${KEY}";
        std::wstring key;
        for (const auto& script : scripts_) {
            const auto at = script.second.find(kMarker);
            if (at == std::wstring::npos) continue;
            const auto begin = at + kMarker.size();
            key = script.second.substr(begin, script.second.find(L'"', begin) - begin);
            break;
        }
        for (auto at = line.find(kPlaceholder); at != std::wstring::npos; at = line.find(kPlaceholder, at)) {
            line.replace(at, kPlaceholder.size(), key);
            at += key.size();
        }
        return line;
    }

    // Runs the next action from a later turn of the loop.
    void next_action() {
        post([self = hold()] { self->run_action(); });
    }

    void run_action() {
        if (closed_) return;
        if (next_line_ >= script_.size()) {
            Record("scriptEnd").write();
            return;
        }
        const long long number = static_cast<long long>(next_line_) + 1;
        const std::wstring keyed = with_page_key(script_[next_line_++]);
        ScriptLine line(keyed);
        const auto action = line.word();
        if (!action || action->front() == L'#') return next_action();
        for (const auto& source : kRequestSources) {
            if (*action == source.word) return handle_request(line, number, source.kind);
        }
        if (*action == L"permission") {
            const auto kind = line.word();
            if (!kind) return script_error(number);
            const std::pair<const wchar_t*, COREWEBVIEW2_PERMISSION_KIND> kinds[] = {
                {L"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
                {L"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
                {L"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
            };
            const auto found = std::find_if(std::begin(kinds), std::end(kinds),
                                            [&](const auto& named) { return *kind == named.first; });
            if (found == std::end(kinds)) return script_error(number);
            const auto args = make<PermissionRequestedArgs>(source_, found->second);
            PermissionRequested_.raise(this, args.get());
            const char* const states[] = {"default", "allow", "deny"};
            Record("permission").text("kind", *kind).ascii("state", states[args->state()]).write();
            return next_action();
        }
        if (*action == L"message" || *action == L"messagejson") {
            const auto source = line.word();
            const std::wstring body = line.rest();
            if (!source) return script_error(number);
            const bool text = *action == L"message";
            const bool delivered = settings_->IsWebMessageEnabled_;
            if (delivered) {
                const auto args = make<WebMessageArgs>(*source, text ? json_string(body) : body,
                                                       text ? std::optional(body) : std::nullopt);
                WebMessageReceived_.raise(this, args.get());
            }
            Record("message").text("source", *source).flag("delivered", delivered).write();
            return next_action();
        }
        if (*action == L"navigate") {
            const auto uri = line.word();
            if (!uri) return script_error(number);
            bool user = false;
            bool redirected = false;
            while (const auto flag = line.word()) {
                if (*flag == L"user") {
                    user = true;
                } else if (*flag == L"redirect") {
                    redirected = true;
                } else {
                    return script_error(number);
                }
            }
            return navigate_to(*uri, user, redirected, [self = hold()](bool) { self->next_action(); });
        }
        if (*action == L"newwindow") {
            const auto uri = line.word();
            if (!uri) return script_error(number);
            const auto flag = line.word();
            if (flag && *flag != L"user") return script_error(number);
            const auto args = make<NewWindowArgs>(*uri, flag.has_value());
            NewWindowRequested_.raise(this, args.get());
            waiting_for_ = L"newwindow " + *uri;
            args->when_over([self = hold(), args, target = *uri] {
                self->waiting_for_.clear();
                Record("newWindow")
                    .text("uri", target)
                    .flag("deferred", args->deferred())
                    .flag("handled", args->handled())
                    .flag("newWindow", args->new_window_given())
                    .write();
                self->next_action();
            });
            return;
        }
        if (*action == L"navigation-fails") {
            const auto name = line.word();
            if (!name) return script_error(number);
            const auto found = std::find_if(std::begin(kNamedStatuses), std::end(kNamedStatuses),
                                            [&](const NamedStatus& named) { return *name == named.name; });
            if (found == std::end(kNamedStatuses)) return script_error(number);
            int http = 0;
            if (const auto code = line.word()) {
                if (code->empty() || code->find_first_not_of(L"0123456789") != std::wstring::npos) {
                    return script_error(number);
                }
                http = static_cast<int>(std::wcstol(code->c_str(), nullptr, 10));
            }
            next_failure_ = NavigationFailure{found->status, http};
            return next_action();
        }
        if (*action == L"navigation-downloads") {
            next_failure_ = NavigationFailure{COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0, true};
            return next_action();
        }
        if (*action == L"process-failed") {
            const auto name = line.word();
            if (!name) return script_error(number);
            const auto found =
                std::find_if(std::begin(kNamedProcessKinds), std::end(kNamedProcessKinds),
                             [&](const NamedProcessKind& named) { return *name == named.name; });
            if (found == std::end(kNamedProcessKinds)) return script_error(number);
            Record("processFailed").text("kind", *name).write();
            if (found->kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) g_browser_gone = true;
            const auto args = make<ProcessFailedArgs>(found->kind);
            ProcessFailed_.raise(this, args.get());
            return next_action();
        }
        if (*action == L"drag") {
            browser_window_.drag_file(line.rest());
            return next_action();
        }
        if (*action == L"wait") {
            const auto ms = line.word();
            if (!ms || ms->empty() || ms->find_first_not_of(L"0123456789") != std::wstring::npos) {
                return script_error(number);
            }
            Dispatcher::instance().after(static_cast<UINT>(std::wcstoul(ms->c_str(), nullptr, 10)),
                                         [self = hold()] { self->next_action(); });
            return;
        }
        script_error(number);
    }

    void script_error(long long number) {
        Record("scriptError")
            .number("line", number)
            .text("text", script_[static_cast<std::size_t>(number - 1)])
            .write();
    }

    void handle_request(ScriptLine& line, long long number,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source) {
        const auto method = line.word();
        const auto uri = line.word();
        const auto origin = line.word();
        if (!method || !uri || !origin) return script_error(number);
        HeaderList headers;
        if (*origin != L"-") headers.emplace_back(L"Origin", *origin);
        std::optional<std::wstring> body;
        while (const auto word = line.word()) {
            if (*word == L"--") {
                body = line.rest();
                break;
            }
            const std::size_t colon = word->find(L':');
            if (colon == std::wstring::npos || colon == 0) return script_error(number);
            headers.emplace_back(word->substr(0, colon), word->substr(colon + 1));
        }
        const auto request = make<Request>(*uri, *method, std::move(headers),
                                           body ? stream_of(utf8(*body)) : ComPtr<IStream>());
        bool filtered = false;
        for (const auto& filter : filters_) {
            if ((filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                 filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH) &&
                (filter.kinds & source) != 0 && matches(filter.uri, *uri)) {
                filtered = true;
            }
        }
        if (!filtered || WebResourceRequested_.empty()) {
            Record("response").text("uri", *uri).text("method", *method).flag("raised", false).write();
            return next_action();
        }
        const auto args = make<WebResourceRequestedArgs>(request, source);
        WebResourceRequested_.raise(this, args.get());
        waiting_for_ = L"request " + *uri;
        args->when_over([self = hold(), args] {
            self->waiting_for_.clear();
            record_response(*args.get());
            self->next_action();
        });
    }

    static void record_response(const WebResourceRequestedArgs& args) {
        Record record("response");
        record.text("uri", args.request()->uri())
            .text("method", args.request()->method())
            .flag("raised", true)
            .flag("deferred", args.deferred());
        const auto& response = args.response();
        if (!response) {
            record.json("status", "null").write();
            return;
        }
        int status = 0;
        response->get_StatusCode(&status);
        CoString reason;
        response->get_ReasonPhrase(reason.put());
        std::string headers = "[";
        ComPtr<ICoreWebView2HttpResponseHeaders> collection;
        ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
        if (SUCCEEDED(response->get_Headers(collection.put())) && collection &&
            SUCCEEDED(collection->GetIterator(iterator.put())) && iterator) {
            BOOL has = FALSE;
            while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
                CoString name;
                CoString value;
                iterator->GetCurrentHeader(name.put(), value.put());
                if (headers.size() > 1) headers += ",";
                headers += "[" + quoted(utf8(name.view())) + "," + quoted(utf8(value.view())) + "]";
                iterator->MoveNext(&has);
            }
        }
        ComPtr<IStream> content;
        response->get_Content(content.put());
        record.number("status", status).text("reason", reason.view()).json("headers", headers + "]");
        if (content) {
            record.bytes("body", rest_of(content.get()));
        } else {
            record.json("body", "null");
        }
        record.write();
    }

    ComPtr<Settings> settings_;
    std::wstring source_ = L"about:blank";
    bool closed_ = false;
    unsigned long long last_script_id_ = 0;
    UINT64 last_navigation_id_ = 0;
    std::vector<std::pair<std::wstring, std::wstring>> scripts_;
    BrowserWindow browser_window_;
    std::vector<RequestFilter> filters_;
    bool script_started_ = false;
    std::optional<NavigationFailure> next_failure_;
    std::vector<std::wstring> script_;
    std::size_t next_line_ = 0;
    // The action waiting for a deferral, if any.
    std::wstring waiting_for_;
};

#undef TAMO_EVENT
#undef TAMO_UNUSED_SLOT

// ---------------------------------------------------------------------------
// Controller and environment

class Controller final
    : public Object<ICoreWebView2Controller2, ICoreWebView2Controller, ICoreWebView2Controller2> {
public:
    explicit Controller(HWND parent) : parent_(parent), web_view_(make<WebView>(parent)) {}

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override { return give<BOOL>(visible_, value); }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        visible_ = value != FALSE;
        Record("visible").flag("value", visible_).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return give(bounds_, bounds); }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        bounds_ = bounds;
        record_bounds();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override { return give(zoom_, value); }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        zoom_ = value;
        Record("zoomFactor").real("value", zoom_).write();
        return S_OK;
    }
    TAMO_PLACEHOLDER_EVENT(ZoomFactorChanged)
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        bounds_ = bounds;
        zoom_ = zoom;
        record_bounds();
        Record("zoomFactor").real("value", zoom_).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        Record("moveFocus").number("reason", reason).write();
        return S_OK;
    }
    TAMO_PLACEHOLDER_EVENT(MoveFocusRequested)
    TAMO_PLACEHOLDER_EVENT(GotFocus)
    TAMO_PLACEHOLDER_EVENT(LostFocus)
    TAMO_PLACEHOLDER_EVENT(AcceleratorKeyPressed)
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return give(parent_, parent); }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        parent_ = parent;
        Record("parentWindow").flag("isWindow", IsWindow(parent) != FALSE).write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        Record("notifyParentWindowPositionChanged").write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return S_OK;
        closed_ = true;
        web_view_->close();
        Record("close").write();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        return give_object<ICoreWebView2>(web_view_.get(), web_view);
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) override {
        return give(background_, value);
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (closed_) return kClosed;
        if (value.A != 0 && value.A != 255) return E_INVALIDARG;
        background_ = value;
        Record("defaultBackgroundColor")
            .number("a", value.A)
            .number("r", value.R)
            .number("g", value.G)
            .number("b", value.B)
            .write();
        return S_OK;
    }

private:
    void record_bounds() const {
        Record("bounds")
            .number("left", bounds_.left)
            .number("top", bounds_.top)
            .number("right", bounds_.right)
            .number("bottom", bounds_.bottom)
            .write();
    }

    HWND parent_;
    ComPtr<WebView> web_view_;
    bool closed_ = false;
    bool visible_ = true;
    RECT bounds_{};
    double zoom_ = 1.0;
    COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

#undef TAMO_PLACEHOLDER_EVENT

class Environment final : public Object<ICoreWebView2Environment, ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (handler == nullptr) return E_POINTER;
        Record("createController").flag("parentIsWindow", IsWindow(parent) != FALSE).write();
        if (!IsWindow(parent)) return E_INVALIDARG;
        post([done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler),
              parent] {
            if (failing(L"controller")) {
                done->Invoke(testing::kStandInWebViewFailure, nullptr);
                return;
            }
            const auto controller = make<Controller>(parent);
            done->Invoke(S_OK, controller.get());
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        if (off_ui_thread(__func__)) return RPC_E_WRONG_THREAD;
        if (response == nullptr) return E_POINTER;
        *response = make<Response>(ComPtr<IStream>::share(content), status, reason != nullptr ? reason : L"",
                                   parse_header_lines(headers != nullptr ? headers : L""))
                        .detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
        return give_string(testing::kStandInWebViewVersion, version);
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
};

// The options as the host set them: each getter asked once.
// This library's own file: which copy of the stand-in the host started.
std::wstring module_path() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&kModuleAnchor), &self);
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(self, path, static_cast<DWORD>(std::size(path)));
    return std::wstring(path, length);
}

// Which of the options interfaces the object handed answers, by number
// ("1,2,6": ICoreWebView2EnvironmentOptions, ...2, ...6), as the runtime
// asks for each: Microsoft's loader hands the host's own object on, and a
// host's search must do the same. By id, so that ones our declarations do
// not carry are asked too.
std::string options_answered(IUnknown* options) {
    if (options == nullptr) return "";
    static constexpr const wchar_t* kIds[] = {
        L"{2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5}", L"{ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2}",
        L"{4a5c436e-a9e3-4a2e-89c3-910d3513f5cc}", L"{ac52d13f-0d38-475a-9dca-876580d6793e}",
        L"{0ae35d64-c47f-4464-814e-259c345d1501}", L"{57d29cc3-c84f-42a0-b0e2-effbd5e179de}",
        L"{c48d539f-e39f-441c-ae68-1f66e570bdc5}", L"{7c7ecf51-e918-5caf-853c-e9a2bcc27775}",
    };
    std::string out;
    for (std::size_t i = 0; i < std::size(kIds); ++i) {
        IID id{};
        if (FAILED(IIDFromString(kIds[i], &id))) continue;
        void* answer = nullptr;
        if (SUCCEEDED(options->QueryInterface(id, &answer)) && answer != nullptr) {
            static_cast<IUnknown*>(answer)->Release();
            out += (out.empty() ? "" : ",") + std::to_string(i + 1);
        }
    }
    return out;
}

struct EntryCall {
    const char* entry;
    long long runtime_kind;
    bool check_running_instance;
    std::string options_answered;
};

void record_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                        ICoreWebView2EnvironmentOptions* options, const EntryCall* call) {
    const auto text = [](auto* object, auto getter) -> std::optional<std::wstring> {
        if (object == nullptr) return std::nullopt;
        CoString value;
        if (FAILED((object->*getter)(value.put())) || !value) return std::nullopt;
        return std::wstring(value.view());
    };
    const auto flag = [](auto* object, auto getter) -> std::optional<bool> {
        if (object == nullptr) return std::nullopt;
        BOOL value = FALSE;
        if (FAILED((object->*getter)(&value))) return std::nullopt;
        return value != FALSE;
    };
    const auto root = ComPtr<ICoreWebView2EnvironmentOptions>::share(options);
    const auto options2 = root.query<ICoreWebView2EnvironmentOptions2>();
    const auto options3 = root.query<ICoreWebView2EnvironmentOptions3>();
    const auto options4 = root.query<ICoreWebView2EnvironmentOptions4>();
    const auto options6 = root.query<ICoreWebView2EnvironmentOptions6>();
    std::optional<long long> schemes;
    if (options4) {
        UINT32 count = 0;
        ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
        if (SUCCEEDED(options4->GetCustomSchemeRegistrations(&count, &registrations))) {
            schemes = count;
            for (UINT32 i = 0; i < count; ++i) {
                if (registrations[i] != nullptr) reinterpret_cast<IUnknown*>(registrations[i])->Release();
            }
            CoTaskMemFree(registrations);
        }
    }
    // The real runtime wants a single-threaded apartment on this thread.
    APTTYPE apartment{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT apartment_status = CoGetApartmentType(&apartment, &qualifier);
    const char* apartment_name = FAILED(apartment_status)                                   ? "none"
                                 : apartment == APTTYPE_STA || apartment == APTTYPE_MAINSTA ? "sta"
                                 : apartment == APTTYPE_MTA                                 ? "mta"
                                                                                            : "other";
    Record record("environment");
    record.text("browserExecutableFolder", browser_folder)
        .text("userDataFolder", user_data_folder)
        .ascii("apartment", apartment_name)
        .flag("options", options != nullptr)
        .text("additionalBrowserArguments",
              text(options, &ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments))
        .text("language", text(options, &ICoreWebView2EnvironmentOptions::get_Language))
        .text("targetCompatibleBrowserVersion",
              text(options, &ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion))
        .flag("allowSingleSignOnUsingOSPrimaryAccount",
              flag(options, &ICoreWebView2EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount))
        .flag("exclusiveUserDataFolderAccess",
              flag(options2.get(), &ICoreWebView2EnvironmentOptions2::get_ExclusiveUserDataFolderAccess))
        .flag("isCustomCrashReportingEnabled",
              flag(options3.get(), &ICoreWebView2EnvironmentOptions3::get_IsCustomCrashReportingEnabled))
        .json("customSchemeRegistrations", schemes ? std::to_string(*schemes) : "null")
        .flag("areBrowserExtensionsEnabled",
              flag(options6.get(), &ICoreWebView2EnvironmentOptions6::get_AreBrowserExtensionsEnabled));
    // Only through the client library's entry point: what the loader found.
    if (call != nullptr) {
        record.ascii("entry", call->entry)
            .number("runtimeKind", call->runtime_kind)
            .text("module", module_path())
            .flag("checkRunningInstance", call->check_running_instance)
            .ascii("optionsAnswered", call->options_answered.c_str());
    }
    record.write();
}

// The runtime's client library takes what it needs by name; so does the
// stand-in, when TAMO_STAND_IN_LOAD_BY_NAME names a library, and records
// whether one was found: the host's process decides where a name is looked
// for (only its own folder and the system folder when it restricts its
// search, never the current folder).
void load_by_name() {
    const std::wstring name = environment(L"TAMO_STAND_IN_LOAD_BY_NAME");
    if (name.empty()) return;
    const HMODULE module = LoadLibraryW(name.c_str());
    Record("loadByName").text("name", name).flag("loaded", module != nullptr).write();
    if (module != nullptr) FreeLibrary(module);
}

// Both entry points, once they know the runtime: record, then hand an
// environment to the handler from the message queue.
HRESULT start_environment(PCWSTR browser_folder, PCWSTR user_data_folder,
                          ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
                          const EntryCall* call) {
    if (handler == nullptr) return E_POINTER;
    record_environment(browser_folder, user_data_folder, options, call);
    if (failing(L"CreateCoreWebView2EnvironmentWithOptions")) return testing::kStandInWebViewFailure;
    load_by_name();
    post([done = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler)] {
        if (failing(L"environment") || (failing(L"environment-after-browser") && g_browser_gone)) {
            done->Invoke(testing::kStandInWebViewFailure, nullptr);
            return;
        }
        const auto environment = make<Environment>();
        done->Invoke(S_OK, environment.get());
    });
    return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    if (version == nullptr) return E_POINTER;
    *version = nullptr;
    if (browser_folder != nullptr) return E_INVALIDARG;
    if (environment(L"TAMO_STAND_IN_LOADER") == L"fail") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // A runtime too old for the host, with a channel's suffix as the loader
    // writes it.
    if (environment(L"TAMO_STAND_IN_LOADER") == L"old") return give_string(L"85.0.564.40 beta", version);
    return give_string(testing::kStandInWebViewVersion, version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (handler == nullptr) return E_POINTER;
    // No runtime installed: the loader's own answer.
    if (environment(L"TAMO_STAND_IN_LOADER") == L"fail") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return start_environment(browser_folder, user_data_folder, options, handler, nullptr);
}

// The runtime's client library's entry point, which a loader calls once it
// has found the runtime (this file built as EmbeddedBrowserWebView.dll and
// installed the way the runtime installs itself). The options come as
// IUnknown and are asked for the options interface, as the runtime does.
// Its first argument is a C++ bool: only the low byte counts (Microsoft's
// loader leaves the rest of the register as it happens to be).
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL check_running_instance, INT32 runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    ComPtr<ICoreWebView2EnvironmentOptions> asked;
    if (options != nullptr &&
        FAILED(options->QueryInterface(iid_of<ICoreWebView2EnvironmentOptions>(), asked.put_void()))) {
        return E_NOINTERFACE;
    }
    const EntryCall call{"CreateWebViewEnvironmentWithOptionsInternal", runtime_kind,
                         (static_cast<unsigned>(check_running_instance) & 0xFFu) != 0,
                         options_answered(options)};
    return start_environment(nullptr, user_data_folder, asked.get(), handler, &call);
}
