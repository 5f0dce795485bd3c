/*
 * Lets the host call objects that live in another binary, and lets that binary call back: calls go
 * through vtable slots instead of linked symbols, so declaration order and parameter types are the
 * whole contract. Control starts at the loader function, whose handler receives the environment;
 * the environment makes a controller for an HWND, again through a handler, and the controller
 * hands out the web view with its settings, navigation, scripts, messages and events. The
 * environment also builds the responses that answer intercepted requests. Newer abilities are
 * reached by asking an object for a numbered interface, using the id bound to its type at the end.
 */
#pragma once
// Our own declarations of the part of Microsoft's WebView2 COM interface that
// the web view host uses, so that the shell compiles without the SDK's header
// (which needs help to compile with mingw-w64, and declares everything in the
// global namespace). Win32 code only: nothing portable includes this file.
//
// Source of every fact here: Microsoft's WebView2.h of the release SDK
// Microsoft.Web.WebView2 (interface ids, the order of every interface's
// methods, signatures, enum values). Released WebView2 interfaces never
// change, so these hold for every later runtime; a runtime older than an
// interface answers E_NOINTERFACE when asked for it.
//
// Names: Microsoft's own (ICoreWebView2, COREWEBVIEW2_COLOR, ...), so that the
// reference documentation reads straight onto this code, but inside the
// namespace tamo::platform::win32::wv2 so that they can never meet an SDK
// header's globals.
//
// Layout: each interface is an abstract class with one base (IUnknown or the
// interface it extends) and no data; its pure virtual functions are declared
// in the published order, which makes GCC's vtable the COM vtable (slot 0-2
// IUnknown, then each method in turn). An interface is declared up to the
// last method the host calls; methods before it that the host does not call
// are declared as placeholders that only hold their slot (their parameters may
// be void*: call none of them without first declaring it properly).
// tests/wine/win32_webview2_abi_test.cpp compiles the SDK's WebView2.h (the
// version scripts/webview2-sdk.sh pins) beside this file and proves every id,
// signature, slot and enum value here equal to Microsoft's.
//
// Destructors: a COM object is destroyed by its own Release, never through an
// interface pointer; a virtual destructor would take vtable slots. Every
// interface therefore has a protected non-virtual one.
#include <windows.h>

#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

#include "platform/win32/win32_com.hpp"

namespace tamo::platform::win32::wv2 {

// ---------------------------------------------------------------------------
// Plain types

// What an add_ event method returns and the matching remove_ takes.
struct EventRegistrationToken {
    // An opaque number chosen by WebView2. Keep it as it was returned for as long as the handler
    // may need removing; it travels by value, as 8 bytes, into the matching remove_ method.
    std::int64_t value;
};

// Crosses the COM boundary by value, four bytes in one argument, so neither the size nor the field
// order may change. It is not a COLORREF, which keeps red in its lowest byte and has no alpha.
struct COREWEBVIEW2_COLOR {
    // Alpha comes first, which matters when filling the struct by position: {255, 255, 0, 0} is
    // opaque red, while the same colour in R, G, B, A order would read {255, 0, 0, 255} and come
    // out here as opaque blue.
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// MIDL v1_enum: 32 bits wide.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
    // Plain focus, without a direction: the reason to give when the window itself becomes active,
    // as opposed to tabbing into the page.
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    // For a Tab press that moves from a host control into the page: focus enters at the page's
    // first focusable element. PREVIOUS is the Shift+Tab counterpart and enters at the last one.
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Used in two directions: a filter names the kind of request it wants, and the event arguments
// name the kind of the request at hand. The values are consecutive numbers and not flags, so they
// cannot be combined: DOCUMENT | STYLESHEET is 1 | 2 = 3, which is IMAGE. Wanting two kinds takes
// two filters.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
    // Matches every kind when given to a filter, despite being 0; a test such as "context & ALL"
    // would be meaningless.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// Where a request comes from (flags). The release header offers it in two
// places: ICoreWebView2WebResourceRequestedEventArgs2::get_RequestedSourceKind
// (declared below) tells the handler the source of each request, and
// ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds(uri,
// context, kinds) / RemoveWebResourceRequestedFilterWithRequestSourceKinds
// filter by it (declared below, after placeholders for the slots of
// ICoreWebView2_2 ... ICoreWebView2_21). Neither names the frame: the plain
// WebResourceRequested event carries no frame.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : std::uint32_t {
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
    // One bit for each source, so kinds combine: DOCUMENT | SERVICE_WORKER is 0x1 | 0x4 = 0x5. The
    // operator yields a plain unsigned integer, which needs a cast back to this enum before it can
    // be passed as a parameter. Test a received value with & against one kind.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 0x1,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 0x2,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 0x4,
    // Every bit set, 4294967295, which is why the underlying type here is unsigned: the value does
    // not fit into the std::int32_t of the other enums and the braces-free initialiser would be
    // rejected as narrowing.
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xffffffff,
};

// The reason that goes with a navigation that failed. Zero is UNKNOWN and not success, so whether
// the navigation worked has to be read from get_IsSuccess first, and this status only afterwards.
enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {
    COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
    COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
    COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
    COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
    COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
    COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
    COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
    COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
    // Also what a navigation ends with when it is stopped or replaced by another one, so a failure
    // with this status does not show that the address could not be reached.
    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
    COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
    COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

// Which of the web view's processes failed (ProcessFailed). Later kinds
// (utility, GPU, plugin processes) leave the page running.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
    // The browser process serves every web view of its environment. After this the controller is
    // of no more use, and showing a page again takes a new environment and a new controller.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    // The page is gone but the browser process remains, so the same web view can load again, for
    // example with Reload.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    // The process still exists and may recover by itself; this kind can be reported more than once
    // while the page goes on not answering.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    // Concerns a frame inside the page; the top document runs in a renderer that is still there.
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    // The last kind named here, but not the last value that can arrive: the enum has a fixed
    // 32-bit underlying type, so any such number is a valid value of it. A switch over the kind
    // needs a default branch.
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
};

// PDF viewer toolbar buttons to hide (flags).
enum COREWEBVIEW2_PDF_TOOLBAR_ITEMS : std::int32_t {
    // Nothing hidden: the toolbar keeps its buttons. A set bit hides a button, so SAVE | SAVE_AS
    // is 0x1 | 0x4 = 0x5 and removes those two. The result of | is a plain integer and has to be
    // cast back to the enum for put_HiddenPdfToolbarItems.
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE = 0,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE = 0x1,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT = 0x2,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS = 0x4,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN = 0x8,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT = 0x10,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE = 0x20,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE = 0x40,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT = 0x80,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS = 0x100,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR = 0x200,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH = 0x400,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN = 0x800,
    COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS = 0x1000,
};

// What a page asks permission for.
enum COREWEBVIEW2_PERMISSION_KIND : std::int32_t {
    // Consecutive numbers, one for each request, not flags. Runtimes can ask for kinds that have
    // no name in this list, so code that decides by kind needs an answer for the values it does
    // not know.
    COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
    COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
    COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
    COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
    COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

// The answer to a permission request; DEFAULT leaves it to the runtime (a
// prompt, or what the user answered before).
enum COREWEBVIEW2_PERMISSION_STATE : std::int32_t {
    // Also the state of a request whose handler sets nothing, so doing nothing in the handler is
    // not a refusal: the user may still be prompted. Refusing takes DENY.
    COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
    COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
    COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// ---------------------------------------------------------------------------
// Interfaces

// Interfaces the host never holds, only named by parameters of declared ones.
struct ICoreWebView2CustomSchemeRegistration;

// The handlers below take pointers to objects declared after them, and the web view in turn takes
// pointers to the handlers. Naming the types first breaks that circle; an incomplete type is
// enough for a pointer parameter, but calling a method needs the full declaration further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2Settings;
struct ICoreWebView2Deferral;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpResponseHeaders;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2SourceChangedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2WindowFeatures;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2ContentLoadingEventHandler;
struct ICoreWebView2SourceChangedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;

// The root of every interface here: IUnknown with a protected destructor, so
// that neither the interfaces nor the host's classes implementing them draw
// -Wnon-virtual-dtor (mingw's IUnknown has a public one). Adds no slot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct ComInterface : IUnknown {
protected:
    // Declaring the copy constructor below suppresses the implicit default constructor, so it is
    // asked for here; without it no class implementing an interface could be constructed.
    ComInterface() = default;
    // Protected, so an object cannot be copied through an interface reference, which would slice
    // it, while an implementing class may still be copyable if it chooses to be.
    ComInterface(const ComInterface&) = default;
    ComInterface& operator=(const ComInterface&) = default;
    // Protected so that delete on an interface pointer does not compile. It is not virtual: a
    // virtual destructor would take slots right after IUnknown's three and push every method below
    // it to the wrong slot.
    ~ComInterface() = default;
};
#pragma GCC diagnostic pop

// --- Completion and event handlers: implemented by the host -----------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : ComInterface {
    // Slot 3, the first after IUnknown, as in the other handlers. Check errorCode before using
    // result. The pointer is lent for the duration of the call, so a host that keeps the
    // environment has to AddRef it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;

protected:
    // Repeated in each interface on purpose: an implicit destructor of a derived struct is public
    // even when its base has a protected one, and deleting through this type would then compile.
    ~ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler() = default;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : ComInterface {
    // The second asynchronous step, reached through the environment's
    // CreateCoreWebView2Controller. The parent window may have been destroyed between that call
    // and this one, so the implementation has to cope with a failing errorCode and no controller.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;

protected:
    ~ICoreWebView2CreateCoreWebView2ControllerCompletedHandler() = default;
};

struct ICoreWebView2WebResourceRequestedEventHandler : ComInterface {
    // Runs for requests that match a filter added before. The answer goes into args with
    // put_Response before returning; to answer later, take a deferral from args first, otherwise
    // the request goes ahead as if nothing had been done.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;

protected:
    ~ICoreWebView2WebResourceRequestedEventHandler() = default;
};

struct ICoreWebView2WebMessageReceivedEventHandler : ComInterface {
    // One call for each message the page posts to the host. The arguments carry both the text and
    // the sender's address, so an implementation can decide by origin before it acts on the
    // content.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;

protected:
    ~ICoreWebView2WebMessageReceivedEventHandler() = default;
};

struct ICoreWebView2NavigationStartingEventHandler : ComInterface {
    // Runs before the navigation goes out, which makes it the place to veto it: put_Cancel on args
    // counts only when set before this returns, as these arguments offer no deferral.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationStartingEventArgs* args) = 0;

protected:
    ~ICoreWebView2NavigationStartingEventHandler() = default;
};

struct ICoreWebView2NavigationCompletedEventHandler : ComInterface {
    // The end of a navigation, failed ones included, so it can pair off a navigation started
    // earlier. It is matched by the navigation id, since a newer navigation may have started in
    // the meantime.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;

protected:
    ~ICoreWebView2NavigationCompletedEventHandler() = default;
};

struct ICoreWebView2ProcessFailedEventHandler : ComInterface {
    // The kind in args decides what is left to work with: a lost browser process ends the web
    // view, a lost renderer only its page.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;

protected:
    ~ICoreWebView2ProcessFailedEventHandler() = default;
};

// The host calls none of its methods: that a download starts is all it
// needs to know.
struct ICoreWebView2DownloadStartingEventArgs : ComInterface {
protected:
    // An empty interface is sound here because the object is made by WebView2: the vtable behind
    // the pointer is complete, and this type merely shows no slot beyond IUnknown's. Methods added
    // later have to start at slot 3 in the published order.
    ~ICoreWebView2DownloadStartingEventArgs() = default;
};

struct ICoreWebView2DownloadStartingEventHandler : ComInterface {
    // Belongs to ICoreWebView2_4, not to the first web view interface, so it can be registered
    // only after that interface has been obtained from the web view.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2DownloadStartingEventArgs* args) = 0;

protected:
    ~ICoreWebView2DownloadStartingEventHandler() = default;
};

struct ICoreWebView2NewWindowRequestedEventHandler : ComInterface {
    // The page's window.open or a link with a target of its own. What becomes of it is decided
    // through args: left alone, the runtime opens a window by itself.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NewWindowRequestedEventArgs* args) = 0;

protected:
    ~ICoreWebView2NewWindowRequestedEventHandler() = default;
};

// `id` names the script for RemoveScriptToExecuteOnDocumentCreated.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : ComInterface {
    // Tells when the script is in place. A navigation started before this call may create its
    // document without the script, so the first Navigate has to wait for it.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;

protected:
    ~ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler() = default;
};

// `resultObjectAsJson`: the script's result as JSON ("null" when none).
struct ICoreWebView2ExecuteScriptCompletedHandler : ComInterface {
    // The string is lent for the call; copy what is needed afterwards. A script that returns the
    // text ok arrives as "ok" with its quotes, because the value is encoded as JSON.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;

protected:
    ~ICoreWebView2ExecuteScriptCompletedHandler() = default;
};

struct ICoreWebView2ContentLoadingEventHandler : ComInterface {
    // Comes after NavigationStarting and before NavigationCompleted of the same navigation, once
    // content begins to load; an error page shown in place of the document is reported here too.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ContentLoadingEventArgs* args) = 0;

protected:
    ~ICoreWebView2ContentLoadingEventHandler() = default;
};

struct ICoreWebView2SourceChangedEventHandler : ComInterface {
    // The new address is not in args but is read from the sender with get_Source. It also runs for
    // changes within a document, such as a new fragment, where no new page is loaded.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2SourceChangedEventArgs* args) = 0;

protected:
    ~ICoreWebView2SourceChangedEventHandler() = default;
};

struct ICoreWebView2PermissionRequestedEventHandler : ComInterface {
    // The decision is written into args with put_State. If it has to wait for something, a
    // deferral keeps the request open after this returns.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2PermissionRequestedEventArgs* args) = 0;

protected:
    ~ICoreWebView2PermissionRequestedEventHandler() = default;
};

// --- Environment options: implemented by the host ----------------------------
// Each numbered options interface extends IUnknown, not the one before it:
// one object implements all of them and answers QueryInterface for each.
// Strings returned by the getters are CoTaskMemAlloc'd (CoString::release).

struct ICoreWebView2EnvironmentOptions : ComInterface {
    // The direction is reversed here: WebView2 calls the getters and the host answers. The caller
    // frees the returned string with CoTaskMemFree, so a pointer into the host's own storage must
    // not be handed out; it needs a fresh allocation at every call.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
    // The argument belongs to the caller and is good only during the call, so an object that wants
    // to return it later from the getter has to store a copy.
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    // A version as dotted text, compared with the installed runtime when the environment is made.
    // It states what the host needs, not what is installed; the latter comes from
    // get_BrowserVersionString.
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    // BOOL is a 32-bit integer, not a C++ bool, so an implementation writes TRUE or FALSE through
    // the pointer and the caller supplies four bytes for it.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;

protected:
    ~ICoreWebView2EnvironmentOptions() = default;
};

struct ICoreWebView2EnvironmentOptions2 : ComInterface {
    // TRUE claims the user data folder for one process: a second process asking for an environment
    // on the same folder is then refused instead of joining the running browser.
    virtual HRESULT STDMETHODCALLTYPE get_ExclusiveUserDataFolderAccess(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ExclusiveUserDataFolderAccess(BOOL value) = 0;

protected:
    ~ICoreWebView2EnvironmentOptions2() = default;
};

struct ICoreWebView2EnvironmentOptions3 : ComInterface {
    // TRUE means that the application deals with crash dumps itself, and the runtime does not send
    // them off.
    virtual HRESULT STDMETHODCALLTYPE get_IsCustomCrashReportingEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCustomCrashReportingEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2EnvironmentOptions3() = default;
};

// Custom URI schemes. An object without any answers a count of 0 and a null
// array. The array (when not empty) is CoTaskMemAlloc'd and each element
// carries a reference for the caller.
struct ICoreWebView2EnvironmentOptions4 : ComInterface {
    // Three levels of pointer: the caller passes the address of its array pointer, the array holds
    // interface pointers. For two schemes the answer is count = 2, an array of two pointers, and
    // one AddRef on each element, since the caller releases the elements and then frees the array.
    virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** schemeRegistrations) = 0;
    // Here the array stays the caller's. An object that stores the registrations has to take a
    // reference of its own to each of them.
    virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** schemeRegistrations) = 0;

protected:
    ~ICoreWebView2EnvironmentOptions4() = default;
};

// ICoreWebView2EnvironmentOptions5 (EnableTrackingPrevention) is not
// declared: the host leaves tracking prevention at its default.

// Browser extensions: the release header has AreBrowserExtensionsEnabled here,
// on EnvironmentOptions6.
struct ICoreWebView2EnvironmentOptions6 : ComInterface {
    // Applies to the whole environment, so it has to be answered before the browser starts and
    // cannot differ between web views made from the same environment.
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2EnvironmentOptions6() = default;
};

// --- Environment, controller, web view ---------------------------------------

struct ICoreWebView2Environment : ComInterface {
    // Returns as soon as the work is started; the controller arrives in the handler. Success of
    // this call therefore says nothing yet about the web view, and both the HRESULT here and the
    // handler's errorCode need checking. The thread has to pump messages for the handler to run.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // `headers`: "Name: value" lines separated by CRLF.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;
    // Shows which runtime was really taken. The string is allocated for the caller, who releases
    // it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
    // Placeholders.
    virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void* eventHandler,
                                                                     EventRegistrationToken* token) = 0;
    // Not called, but kept because it was published with the interface; it ends the vtable at slot
    // 7, counting from 0 with IUnknown in 0 to 2.
    virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;

protected:
    ~ICoreWebView2Environment() = default;
};

struct ICoreWebView2Controller : ComInterface {
    // Starts at slot 3. Every declaration between here and get_CoreWebView2 at slot 25 counts, so
    // removing or reordering one would make the later calls land in a different method without any
    // error from the compiler or the linker.
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
    // Tells the browser whether the page is worth drawing. It does not follow the parent window by
    // itself, so minimising and restoring have to be passed on.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    // The RECT goes by value and is relative to the client area of the parent window. The web view
    // does not resize with its parent, so this has to be called whenever the client area changes;
    // an 800 by 600 client area is {0, 0, 800, 600}.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;
    // A factor, not a percentage: 1.0 is the natural size and 1.5 is 150 percent.
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;
    // Placeholders.
    virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void* eventHandler,
                                                            EventRegistrationToken* token) = 0;
    // Part of a pair that holds slots 9 and 10, which puts SetBoundsAndZoomFactor at slot 11. That
    // one changes both values together, so the page is not laid out for a new size with the old
    // zoom in between.
    virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoomFactor) = 0;
    // Gives the keyboard to the page. Focus on the parent window alone does not reach it, because
    // the browser's content sits in a window of its own.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
    // Placeholders.
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void* eventHandler,
                                                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(void* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(void* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void* eventHandler,
                                                                EventRegistrationToken* token) = 0;
    // The last of the ten placeholders from slot 13 to this one at slot 22 less the two that
    // follow it, get_ParentWindow and put_ParentWindow, which are real signatures again.
    virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
    // Moves an existing web view to another window. The bounds are measured in the parent's client
    // area, so they usually need setting again afterwards.
    virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
    // Needed when the window moves without changing size: put_Bounds has nothing to report then,
    // yet popups, such as the list of a select element, are placed by screen position and would
    // open at the old place.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Ends the web view; merely releasing the pointers is not the same. Later calls on the
    // controller and its web view fail, so whatever is still wanted has to be done before it, and
    // callbacks arriving late must not count on either.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The only way from the controller to the web view in these declarations. The returned pointer
    // carries a reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;

protected:
    ~ICoreWebView2Controller() = default;
};

// The colour shown before and behind the page (alpha 0 or 255 only).
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    // Extends the controller directly, so it starts at slot 26. Obtain it with QueryInterface and
    // not with a cast: on an older runtime the object has no such slots, and a cast would call
    // past the end of its vtable.
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;
    // Set it before the page is shown to avoid a flash of the default colour. A value with an
    // alpha between 0 and 255, such as 128, is refused and leaves the colour as it was.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;

protected:
    ~ICoreWebView2Controller2() = default;
};

// The whole of ICoreWebView2 (slots 3-60). Its newer interfaces
// (ICoreWebView2_2 ... _27) are not declared.
struct ICoreWebView2 : ComInterface {
    // The same settings object at each call, with a reference for the caller. It is asked for the
    // numbered settings interfaces in turn.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    // The address of the top document, allocated for the caller. It changes with SourceChanged and
    // can differ from the last address given to Navigate, after a redirect for instance.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Success means only that the navigation was accepted; its outcome arrives in
    // NavigationCompleted. Scripts and handlers meant for the first document have to be in place
    // before this call.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    // The text becomes the whole document, with no address of its own to resolve relative links
    // against.
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Takes the token by value from the matching add_ method. Tokens are told apart only by
    // number, so one kept from another event has the same type and would compile here.
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(
        ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Present together with its add_ method because both hold a slot, 9 and 10; whether handlers
    // are removed singly or dropped with the web view does not change the layout.
    virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;
    // Ends the run of real signatures at slot 12; the two history slots, 13 and 14, follow and
    // lead on to NavigationCompleted at 15.
    virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) = 0;
    // Placeholders.
    virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(void* eventHandler,
                                                         EventRegistrationToken* token) = 0;
    // A placeholder, yet its token parameter is the real one, as the token type is declared
    // anyway.
    virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // After removal the event source gives up its reference to the handler, which may destroy the
    // handler at that moment if nobody else holds one.
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;
    // Placeholders: frame navigation, script dialogs.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(void* eventHandler,
                                                                  EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(void* eventHandler,
                                                                   EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(void* eventHandler,
                                                              EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Slot 24. Once no handler is registered, permission requests fall back to the runtime's own
    // behaviour.
    virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;
    // Slot 26, the last before the script methods; AddScriptToExecuteOnDocumentCreated follows at
    // 27.
    virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    // Needs the id that the completion handler received, so a script that may have to be withdrawn
    // requires keeping a copy of that string. Documents that exist already are not changed by the
    // removal.
    virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
    // Runs once, in the document that is current now, unlike a document-creation script. The
    // result comes later through the handler, so the HRESULT returned here does not tell whether
    // the script itself succeeded.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    // Placeholder (the real parameters: image format, IStream*, handler).
    virtual HRESULT STDMETHODCALLTYPE CapturePreview(void* imageFormat, void* imageStream, void* handler) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    // The text has to be valid JSON and reaches the page parsed: {"a":1} arrives as an object
    // whose a is 1. Plain text without quotes is not JSON and makes the call fail.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
    // Reaches the page as a string whatever it contains: {"a":1} arrives as seven characters and
    // is not parsed.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
    // Messages posted by the page after this no longer reach the host; the page is not told.
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
    // Placeholders: DevTools protocol, history.
    virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                                                                 void* handler) = 0;
    // One of the cheap placeholders: its parameter is a plain type, so the declaration is complete
    // although it is there for slot 37 only.
    virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* canGoBack) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* canGoForward) = 0;
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR eventName,
                                                                       void** receiver) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
        ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Without a handler the runtime opens its own window for a new-window request, so removing it
    // changes what a link does and not only what is reported.
    virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
    // Placeholders: title, host objects, DevTools window, full screen.
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(void* eventHandler,
                                                               EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, void* object) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
    // Holds slot 51. That it is declared does not tie it to put_AreDevToolsEnabled; the two sit on
    // different interfaces.
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(void* eventHandler,
                                                                           EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
    // Slot 54, the last placeholder before the request interception methods at 55 to 58.
    virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Removes the handler but not the filters, which are separate entries added and removed by
    // their own methods. An event handler without a filter is not called either: interception
    // needs both.
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    // Placeholders.
    virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(void* eventHandler,
                                                               EventRegistrationToken* token) = 0;
    // Slot 60, the end of this interface, and so the base that the numbering 61, 62 and on in the
    // derived interfaces rests on. Adding or dropping a method above would shift those too, with
    // the names of the slots no longer telling the truth.
    virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;

protected:
    ~ICoreWebView2() = default;
};

// A slot the host never calls, named by its number in the vtable.
#define TAMO_WV2_SLOT(n) virtual HRESULT STDMETHODCALLTYPE slot_##n() = 0

// ICoreWebView2_4 extends ICoreWebView2_3 and ICoreWebView2_2, which add
// 12 methods between them (slots 61 to 72: _2 7, _3 5); its own first two
// are the frame-created event's.
struct ICoreWebView2_4 : ICoreWebView2 {
    // clang-format off
    TAMO_WV2_SLOT(61); TAMO_WV2_SLOT(62); TAMO_WV2_SLOT(63); TAMO_WV2_SLOT(64); TAMO_WV2_SLOT(65);
    // Each name becomes its own pure virtual function, such as slot_66. The names have to differ:
    // a repeated one would not compile, whereas a skipped one would, and would move everything
    // after it one slot up.
    TAMO_WV2_SLOT(66); TAMO_WV2_SLOT(67); TAMO_WV2_SLOT(68); TAMO_WV2_SLOT(69); TAMO_WV2_SLOT(70);
    // Slots 73 and 74 are this interface's own first two, so add_DownloadStarting lands on 75 and
    // its remove_ on 76. Checked by count: 61 to 74 are 14 placeholders, 12 inherited and 2 own.
    TAMO_WV2_SLOT(71); TAMO_WV2_SLOT(72); TAMO_WV2_SLOT(73); TAMO_WV2_SLOT(74);
    // clang-format on
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(
        ICoreWebView2DownloadStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    // Ends at slot 76, where ICoreWebView2_22 continues with 77.
    virtual HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) = 0;

protected:
    ~ICoreWebView2_4() = default;
};

// ICoreWebView2_22 extends ICoreWebView2_21, ... ICoreWebView2_5, which add
// 46 methods between them (slots 77 to 122: _5 2, _6 1, _7 1, _8 7, _9 9,
// _10 2, _11 3, _12 3, _13 1, _14 3, _15 4, _16 3, _17 1, _18 2, _19 2, _20 1,
// _21 1), on top of ICoreWebView2_4. The host asks for ICoreWebView2_22
// itself, so the interfaces between are one run of placeholders here.
struct ICoreWebView2_22 : ICoreWebView2_4 {
    // clang-format off
    TAMO_WV2_SLOT(77); TAMO_WV2_SLOT(78); TAMO_WV2_SLOT(79); TAMO_WV2_SLOT(80);
    // The placeholders take no parameters, which is harmless only because they are not called:
    // calling one would pass too few arguments to the real method behind it.
    TAMO_WV2_SLOT(81); TAMO_WV2_SLOT(82); TAMO_WV2_SLOT(83); TAMO_WV2_SLOT(84); TAMO_WV2_SLOT(85);
    TAMO_WV2_SLOT(86); TAMO_WV2_SLOT(87); TAMO_WV2_SLOT(88); TAMO_WV2_SLOT(89); TAMO_WV2_SLOT(90);
    TAMO_WV2_SLOT(91); TAMO_WV2_SLOT(92); TAMO_WV2_SLOT(93); TAMO_WV2_SLOT(94); TAMO_WV2_SLOT(95);
    TAMO_WV2_SLOT(96); TAMO_WV2_SLOT(97); TAMO_WV2_SLOT(98); TAMO_WV2_SLOT(99); TAMO_WV2_SLOT(100);
    TAMO_WV2_SLOT(101); TAMO_WV2_SLOT(102); TAMO_WV2_SLOT(103); TAMO_WV2_SLOT(104); TAMO_WV2_SLOT(105);
    TAMO_WV2_SLOT(106); TAMO_WV2_SLOT(107); TAMO_WV2_SLOT(108); TAMO_WV2_SLOT(109); TAMO_WV2_SLOT(110);
    TAMO_WV2_SLOT(111); TAMO_WV2_SLOT(112); TAMO_WV2_SLOT(113); TAMO_WV2_SLOT(114); TAMO_WV2_SLOT(115);
    TAMO_WV2_SLOT(116); TAMO_WV2_SLOT(117); TAMO_WV2_SLOT(118); TAMO_WV2_SLOT(119); TAMO_WV2_SLOT(120);
    // The run closes at 122, and 122 - 77 + 1 = 46 placeholders agrees with the sum above. The
    // filter methods therefore sit at 123 and 124.
    TAMO_WV2_SLOT(121); TAMO_WV2_SLOT(122);
    // clang-format on
    // Called by the host.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;
    // Names a filter by its content, having no token: the address pattern, context and source
    // kinds have to be those given when it was added.
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;

protected:
    ~ICoreWebView2_22() = default;
};

#undef TAMO_WV2_SLOT

// --- Settings: each number extends the one before ----------------------------

struct ICoreWebView2Settings : ComInterface {
    // Getter and setter alternate through this interface, so a setting's getter is at slot 3 + 2k
    // and its setter one later: k = 0 is this pair at 3 and 4, k = 8 the last one at 19 and 20.
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
    // Settings like this one take hold with the next navigation and do not alter the page on
    // display, so they belong before the first Navigate.
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
    // Governs both directions of the message channel. With FALSE, the page's messages do not reach
    // the host and posting to the page fails.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* isStatusBarEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
    // Concerns objects offered to the page with AddHostObjectToScript. With FALSE the page cannot
    // reach any, even if one was added.
    virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
    // Covers zooming by the user with Ctrl and the wheel or keys; the host's own put_ZoomFactor
    // works regardless.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* enabled) = 0;
    // With FALSE a failed navigation leaves the page blank instead of showing the browser's
    // explanation, so the host then has to tell the user itself.
    virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) = 0;

protected:
    ~ICoreWebView2Settings() = default;
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    // First of the numbered extensions, at slots 21 and 22. In this chain an object that answers
    // for a higher number has the lower ones' methods in the same vtable, in contrast to the
    // options interfaces.
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;

protected:
    ~ICoreWebView2Settings2() = default;
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
    // FALSE takes away browser keys such as reload, find and print, while editing keys like copy
    // and paste go on working.
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings3() = default;
};

struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    // Two settings, hence four slots, 25 to 28. They are independent: switching off general
    // autofill leaves the saving of passwords as it was.
    virtual HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings4() = default;
};

struct ICoreWebView2Settings5 : ICoreWebView2Settings4 {
    virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* value) = 0;
    // Separate from put_IsZoomControlEnabled: pinching scales the view without changing the zoom
    // factor, so keeping the user from zooming takes both.
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings5() = default;
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
    virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* value) = 0;
    // Governs the swipe that goes back and forward in the history on touch input.
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings6() = default;
};

struct ICoreWebView2Settings7 : ICoreWebView2Settings6 {
    // Declared because Settings9 is reached through it: slots 33 and 34 have to exist for the
    // later numbers to be right, whether or not the toolbar is ever changed.
    virtual HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) = 0;

protected:
    ~ICoreWebView2Settings7() = default;
};

struct ICoreWebView2Settings8 : ICoreWebView2Settings7 {
    // Slots 35 and 36, needed in the chain in the same way, which leaves 37 and 38 for Settings9.
    virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings8() = default;
};

struct ICoreWebView2Settings9 : ICoreWebView2Settings8 {
    virtual HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL* value) = 0;
    // Lets a page mark areas that drag the window like a title bar. It has to be set before the
    // page loads to take effect on it.
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;

protected:
    ~ICoreWebView2Settings9() = default;
};

// --- Requests, responses, headers --------------------------------------------

struct ICoreWebView2Deferral : ComInterface {
    // Releases an event that was kept open. Call it on every path, errors included: an event whose
    // deferral is not completed leaves the request, window or permission waiting.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;

protected:
    ~ICoreWebView2Deferral() = default;
};

struct ICoreWebView2HttpHeadersCollectionIterator : ComInterface {
    // Two separate strings, each allocated for the caller and each freed with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;
    // Ask this before the first read, as a collection may be empty. With two headers the walk is:
    // TRUE here, read the first, MoveNext gives TRUE, read the second, MoveNext gives FALSE, stop.
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* hasCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) = 0;

protected:
    ~ICoreWebView2HttpHeadersCollectionIterator() = default;
};

struct ICoreWebView2HttpRequestHeaders : ComInterface {
    // One value for one name. A header that may occur several times is walked with GetHeaders,
    // which yields an iterator over that name alone.
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                                 ICoreWebView2HttpHeadersCollectionIterator** value) = 0;
    // The answer is in value; the HRESULT tells only whether the question could be asked, so S_OK
    // with FALSE is the ordinary answer for a header that is absent.
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
    // The iterator over the whole collection, with a reference for the caller to release.
    virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) = 0;

protected:
    ~ICoreWebView2HttpRequestHeaders() = default;
};

struct ICoreWebView2HttpResponseHeaders : ComInterface {
    // Adds a line and does not replace one of the same name, so calling it twice for Set-Cookie
    // sends both. The request side has SetHeader instead, which replaces.
    virtual HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                                 ICoreWebView2HttpHeadersCollectionIterator** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) = 0;

protected:
    ~ICoreWebView2HttpResponseHeaders() = default;
};

struct ICoreWebView2WebResourceRequest : ComInterface {
    // The full address as the browser resolved it, not the relative text written in the page.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
    // Null when the request has no body.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    // The stream is read after the call, so it has to stay alive through its reference count and
    // stand at the start of the data; a stream just written to has to be rewound first.
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;

protected:
    ~ICoreWebView2WebResourceRequest() = default;
};

struct ICoreWebView2WebResourceResponse : ComInterface {
    // The body as a stream with a reference for the caller.
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
    // An ordinary int, also for codes outside the success range. The status, the reason and the
    // headers can be given in one go to CreateWebResourceResponse, which makes the setters here
    // useful only for changes afterwards.
    virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;

protected:
    ~ICoreWebView2WebResourceResponse() = default;
};

// --- Event arguments: implemented by WebView2 ---------------------------------

struct ICoreWebView2WebResourceRequestedEventArgs : ComInterface {
    // The start of handling a request: address, method, body and headers hang from this object.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
    // The object comes from the environment's CreateWebResourceResponse, so the handler needs
    // access to the environment besides the web view. A request left without a response goes on to
    // the network as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    // Take it before Invoke returns; then put_Response may follow later, with Complete after it.
    // Completing first would let the request go before the answer was set.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;

protected:
    ~ICoreWebView2WebResourceRequestedEventArgs() = default;
};

// Where the request comes from (see COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS).
struct ICoreWebView2WebResourceRequestedEventArgs2 : ICoreWebView2WebResourceRequestedEventArgs {
    // Slot 8, after the five methods of the base at 3 to 7. On a runtime without this interface
    // the query for it fails and the source stays unknown, so callers need a decision for that
    // case.
    virtual HRESULT STDMETHODCALLTYPE
    get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* value) = 0;

protected:
    ~ICoreWebView2WebResourceRequestedEventArgs2() = default;
};

struct ICoreWebView2WebMessageReceivedEventArgs : ComInterface {
    // The URI of the document that sent the message.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
    // Works for any kind of message. Posting the string hi gives "hi" with quotes here but hi
    // without them from TryGetWebMessageAsString; posting an object works only here.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;
    // Fails (E_INVALIDARG) when the message is not a string.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;

protected:
    ~ICoreWebView2WebMessageReceivedEventArgs() = default;
};

struct ICoreWebView2NavigationStartingEventArgs : ComInterface {
    // The address about to be loaded, available while the navigation can still be refused.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    // TRUE for a later report of the same navigation: a redirect raises the event again with the
    // new address under the same id, so counting events would count redirects as navigations.
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_RequestHeaders(ICoreWebView2HttpRequestHeaders** requestHeaders) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
    // TRUE stops the navigation and leaves the present page in place; NavigationCompleted still
    // follows, as a failure.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    // Joins the reports of one navigation: the same number comes back in ContentLoading and
    // NavigationCompleted, which tells a late report of an abandoned navigation from one of the
    // current page.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;

protected:
    ~ICoreWebView2NavigationStartingEventArgs() = default;
};

struct ICoreWebView2NavigationCompletedEventArgs : ComInterface {
    // To be read first; the error status carries meaning only when this is FALSE.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
    // Slot 5, the last in the first version of these arguments; the HTTP status follows at 6 in
    // the extension and has to be asked for with QueryInterface.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;

protected:
    ~ICoreWebView2NavigationCompletedEventArgs() = default;
};

struct ICoreWebView2NavigationCompletedEventArgs2 : ICoreWebView2NavigationCompletedEventArgs {
    // 0 when the navigation made no HTTP request.
    virtual HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* httpStatusCode) = 0;

protected:
    ~ICoreWebView2NavigationCompletedEventArgs2() = default;
};

struct ICoreWebView2ProcessFailedEventArgs : ComInterface {
    // Starts a decision rather than ending it: an unresponsive renderer, an exited one and an
    // exited browser process each leave a different amount to be recovered.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;

protected:
    ~ICoreWebView2ProcessFailedEventArgs() = default;
};

struct ICoreWebView2NewWindowRequestedEventArgs : ComInterface {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    // Gives the page a web view to open into, so that window.open returns a usable window. It has
    // to come from the same environment and must not have been navigated yet.
    virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* newWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** newWindow) = 0;
    // TRUE says that the host has dealt with the request. Together with no put_NewWindow it means
    // no window at all, and window.open returns null to the page.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    // Tells a click from a script that opens windows on its own, which a host may want to treat
    // differently.
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    // Making another web view is asynchronous and cannot finish within the event, so the deferral
    // keeps the request open until put_NewWindow has been called.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) = 0;

protected:
    ~ICoreWebView2NewWindowRequestedEventArgs() = default;
};

// What window.open asked for.
struct ICoreWebView2WindowFeatures : ComInterface {
    // Says whether Left and Top mean anything, as HasSize does for Height and Width. Without the
    // check, a missing position could not be told from a requested position of 0, 0.
    virtual HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Left(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Top(UINT32* value) = 0;
    // Height comes before Width. Both have the same signature, so exchanging the two lines would
    // compile and silently give every popup its sides swapped.
    virtual HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) = 0;

protected:
    ~ICoreWebView2WindowFeatures() = default;
};

struct ICoreWebView2SourceChangedEventArgs : ComInterface {
    // FALSE when only the address changed within the same document, through a fragment or the
    // history API; page state kept by the host should then survive.
    virtual HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) = 0;

protected:
    ~ICoreWebView2SourceChangedEventArgs() = default;
};

struct ICoreWebView2ContentLoadingEventArgs : ComInterface {
    // TRUE when what loads is the browser's error page and not the document asked for, so it
    // should not be taken for a successful load.
    virtual HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) = 0;

protected:
    ~ICoreWebView2ContentLoadingEventArgs() = default;
};

struct ICoreWebView2PermissionRequestedEventArgs : ComInterface {
    // The address of the page or frame that asks, which an answer can be based on along with the
    // kind.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* value) = 0;
    // Takes effect when the event ends or, with a deferral, when Complete is called, so the last
    // value set before that is the answer.
    virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) = 0;
    // Allows asking the user without blocking the event; the page's request stays pending in the
    // meantime.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;

protected:
    ~ICoreWebView2PermissionRequestedEventArgs() = default;
};

// ---------------------------------------------------------------------------
// WebView2Loader.dll's exports, taken with GetProcAddress

// Starts (or joins) the browser process for `userDataFolder` and reports the
// environment to the handler on the calling thread's message loop. A null
// `browserExecutableFolder` lets the loader find an installed runtime.
using CreateCoreWebView2EnvironmentWithOptionsFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
// A narrow string, because GetProcAddress takes export names as char in Unicode builds too. The
// spelling has to match the export exactly, letter case included, or the lookup gives null. It
// stands beside the type so that name and signature change together.
inline constexpr char kCreateCoreWebView2EnvironmentWithOptions[] =
    "CreateCoreWebView2EnvironmentWithOptions";

// The version of the runtime the loader would use; the string is the caller's
// (CoTaskMemFree). Fails when there is none.
using GetAvailableCoreWebView2BrowserVersionStringFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
// To be used with the type just above; loader_function cannot check the pairing, since a looked-up
// address carries no signature, and a mismatch would show up only when called.
inline constexpr char kGetAvailableCoreWebView2BrowserVersionString[] =
    "GetAvailableCoreWebView2BrowserVersionString";

// A looked-up export as the function type above; null stays null.
template <class Function>
Function loader_function(FARPROC entry) noexcept {
    // Through void(*)(): the one function pointer type GCC lets any other be
    // cast from without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace tamo::platform::win32::wv2

// ---------------------------------------------------------------------------
// Interface ids, in the order the interfaces are declared above.

namespace tamo::platform::win32 {

// Binds an id to a type, so code asking for an interface cannot pair a pointer with a wrong id by
// hand. The text is converted during compilation, as value is constexpr. The macro ends without a
// semicolon, which each use supplies, and adds the wv2:: itself, so uses give the bare name.
#define TAMO_WV2_INTERFACE_ID(Interface, text)              \
    template <>                                             \
    struct InterfaceId<wv2::Interface> {                    \
        static constexpr IID value = iid_from_string(text); \
    }

// The handler ids are needed by the host's own objects: their QueryInterface has to recognise the
// id of the interface they implement, besides IUnknown's.
TAMO_WV2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                      "4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
TAMO_WV2_INTERFACE_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      "6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventHandler, "ab00b74c-15f1-4646-80e8-e76341d25d71");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventHandler, "57213f19-00e6-49fa-8e07-898ea01ecbd2");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NavigationStartingEventHandler, "9adbe429-f36d-432b-9ddc-f8881fbd76e3");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventHandler, "d33a35bf-1c49-4f98-93ab-006e0533fe1c");
TAMO_WV2_INTERFACE_ID(ICoreWebView2ProcessFailedEventHandler, "79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventHandler, "d4c185fe-c81c-4989-97af-2d3fa7ab5651");
TAMO_WV2_INTERFACE_ID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                      "b99369f3-9b11-47b5-bc6f-8e7895fcea17");
TAMO_WV2_INTERFACE_ID(ICoreWebView2ExecuteScriptCompletedHandler, "49511172-cc67-4bca-9923-137112f4c4cc");
TAMO_WV2_INTERFACE_ID(ICoreWebView2ContentLoadingEventHandler, "364471e7-f2be-4910-bdba-d72077d51c4b");
TAMO_WV2_INTERFACE_ID(ICoreWebView2SourceChangedEventHandler, "3c067f9f-5388-4772-8b48-79f7ef1ab37c");
TAMO_WV2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventHandler, "15e1c6a3-c72a-4df3-91d7-d097fbec6bfd");
// One host object answers for all of the options ids below. An id it does not know gets
// E_NOINTERFACE, which WebView2 takes as that group of options being absent.
TAMO_WV2_INTERFACE_ID(ICoreWebView2EnvironmentOptions, "2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5");
TAMO_WV2_INTERFACE_ID(ICoreWebView2EnvironmentOptions2, "ff85c98a-1ba7-4a6b-90c8-2b752c89e9e2");
TAMO_WV2_INTERFACE_ID(ICoreWebView2EnvironmentOptions3, "4a5c436e-a9e3-4a2e-89c3-910d3513f5cc");
TAMO_WV2_INTERFACE_ID(ICoreWebView2EnvironmentOptions4, "ac52d13f-0d38-475a-9dca-876580d6793e");
TAMO_WV2_INTERFACE_ID(ICoreWebView2EnvironmentOptions6, "57d29cc3-c84f-42a0-b0e2-effbd5e179de");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Environment, "b96d755e-0319-4e92-a296-23436f46a1fc");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Controller, "4d00c0d1-9434-4eb6-8078-8697a560334f");
// A derived interface has an id of its own, and the base's id does not stand for it: asking for
// the controller's id succeeds on runtimes that know nothing of this one.
TAMO_WV2_INTERFACE_ID(ICoreWebView2Controller2, "c979903e-d4ca-4228-92eb-47ee3fa96eab");
// The ids of the first web view interface and of its numbered successors are unrelated values, so
// no later one can be derived from it by counting.
TAMO_WV2_INTERFACE_ID(ICoreWebView2, "76eceacb-0462-4d94-ac83-423a6793775e");
TAMO_WV2_INTERFACE_ID(ICoreWebView2_4, "20d02d59-6df2-42dc-bd06-f98a694b1302");
TAMO_WV2_INTERFACE_ID(ICoreWebView2_22, "db75dfc7-a857-4632-a398-6969dde26c0a");
TAMO_WV2_INTERFACE_ID(ICoreWebView2DownloadStartingEventHandler, "efedc989-c396-41ca-83f7-07f845a55724");
TAMO_WV2_INTERFACE_ID(ICoreWebView2DownloadStartingEventArgs, "e99bbe21-43e9-4544-a732-282764eafa60");
// Ask for the settings interfaces one by one and treat a refusal as that setting being
// unavailable: a runtime that lacks Settings9 may still offer Settings6.
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings, "e562e4f0-d7fa-43ac-8d71-c05150499f00");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings2, "ee9a0f68-f46c-4e32-ac23-ef8cac224d2a");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings3, "fdb5ab74-af33-4854-84f0-0a631deb5eba");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings4, "cb56846c-4168-4d53-b04f-03b6d6796ff2");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings5, "183e7052-1d03-43a0-ab99-98e043b66b39");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings6, "11cb3acd-9bc8-43b8-83bf-f40753714f87");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings7, "488dc902-35ef-42d2-bc7d-94b65c4bc49c");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings8, "9e6b0e8f-86ad-4e81-8147-a9b5edb68650");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Settings9, "0528a73b-e92d-49f4-927a-e547dddaa37d");
TAMO_WV2_INTERFACE_ID(ICoreWebView2Deferral, "c10e7f7b-b585-46f0-a623-8befbf3e4ee0");
TAMO_WV2_INTERFACE_ID(ICoreWebView2HttpHeadersCollectionIterator, "0702fc30-f43b-47bb-ab52-a42cb552ad9f");
TAMO_WV2_INTERFACE_ID(ICoreWebView2HttpRequestHeaders, "e86cac0e-5523-465c-b536-8fb9fc8c8c60");
TAMO_WV2_INTERFACE_ID(ICoreWebView2HttpResponseHeaders, "03c5ff5a-9b45-4a88-881c-89a9f328619c");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequest, "97055cd4-512c-4264-8b5f-e3f446cea6a5");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebResourceResponse, "aafcc94f-fa27-48fd-97df-830ef75aaec9");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventArgs, "453e667f-12c7-49d4-be6d-ddbe7956f57a");
// Belongs to the event arguments, so it is asked of the args object inside the handler, not of the
// web view.
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventArgs2, "9c562c24-b219-4d7f-92f6-b187fbbadd56");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventArgs, "0f99a40c-e962-4207-9e92-e3d542eff849");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NavigationStartingEventArgs, "5b495469-e119-438a-9b18-7604f25f2e49");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventArgs, "30d68b7d-20d9-4752-a9ca-ec8448fbb5c1");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NavigationCompletedEventArgs2, "fdf8b738-ee1e-4db2-a329-8d7d7b74d792");
TAMO_WV2_INTERFACE_ID(ICoreWebView2ProcessFailedEventArgs, "8155a9a4-1474-4a86-8cae-151b0fa6b8ca");
TAMO_WV2_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventArgs, "34acb11c-fc37-4418-9132-f9c21d1eafb9");
TAMO_WV2_INTERFACE_ID(ICoreWebView2WindowFeatures, "5eaf559f-b46e-4397-8860-e422f287ff1e");
TAMO_WV2_INTERFACE_ID(ICoreWebView2SourceChangedEventArgs, "31e0e545-1dba-4266-8914-f63848a1f7d7");
TAMO_WV2_INTERFACE_ID(ICoreWebView2ContentLoadingEventArgs, "0c8a1275-9b6b-4901-87ad-70df25bafa6e");
TAMO_WV2_INTERFACE_ID(ICoreWebView2PermissionRequestedEventArgs, "973ae2ef-ff18-4894-8fb2-3c758f046810");

#undef TAMO_WV2_INTERFACE_ID

}  // namespace tamo::platform::win32
