// Our WebView2 declarations (src/platform/win32/win32_webview2_abi.hpp)
// against Microsoft's own WebView2.h, from the SDK the build restores
// (scripts/webview2-sdk.sh, TAMO_WEBVIEW2_HEADER), compiled here beside them:
// Microsoft's declarations are global (ICoreWebView2, IID_ICoreWebView2,
// COREWEBVIEW2_...), ours live in the namespace wv2, so both can be named
// side by side. An SDK update or an edit of ours that makes them differ
// fails here.
//
// - Signatures and enum values at compile time: every method we declare,
//   with our types mapped onto Microsoft's, has the type of Microsoft's
//   method of that name (placeholders, whose parameters are void*, only
//   hold their slot), and every enumerator has Microsoft's value.
// - Interface ids and vtable slots at run time: the ids are Microsoft's
//   IID_ constants, which are not constant expressions in C++; a slot is
//   found by calling the method through each declaration on a probe object
//   (below).
// - Completeness: the tables name every interface, method and enumerator
//   that our header declares, read from the header's text, so a declaration
//   added there without a check here fails too.
//
// Microsoft's header needs one thing to compile with mingw-w64: it includes
// "EventToken.h", which mingw-w64 ships as eventtoken.h; on a case-sensitive
// file system tests/wine/webview2_sdk_shim/EventToken.h forwards to it.
//
// Also the small COM helpers the host uses with them: ComPtr's reference
// counting and CoString's ownership.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <unknwn.h>

#include <WebView2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32::testing {
namespace {

// Turns an id into narrow text for comparisons and failure messages. The narrowing cast loses
// nothing because the text consists of braces, hyphens and hexadecimal digits, all ASCII.
std::string text_of(const IID& iid) {
    // The braced form has 38 characters and a terminating NUL, 39 in all, so 40 is enough. The
    // zero fill makes the result an empty string should the conversion write nothing.
    wchar_t buffer[40] = {};
    StringFromGUID2(iid, buffer, 40);
    std::string text;
    for (const wchar_t* c = buffer; *c != L'\0'; ++c) text.push_back(static_cast<char>(*c));
    return text;
}

// --- Our types as Microsoft's -------------------------------------------------
//
// published_t<T>: the type Microsoft's header has where ours has T. Each of
// our interfaces, enums and plain structs maps to Microsoft's of the same
// name; pointers, const, functions and member functions map part by part;
// everything else (BOOL, LPCWSTR, RECT, IStream, ...) is already shared.

template <class T>
struct Published {
    using type = T;
};
// The specializations below call this alias on the parts they take apart, so the mapping recurses
// until it reaches a type with an entry of its own or the primary template, which returns the type
// unchanged.
template <class T>
using published_t = typename Published<T>::type;
// Peels off one level at a time: wv2::ICoreWebView2** becomes a pointer to the mapping of
// wv2::ICoreWebView2*, which becomes a pointer to ::ICoreWebView2, giving ::ICoreWebView2** in the
// end.
template <class T>
struct Published<T*> {
    using type = published_t<T>*;
};
// Reached for a pointer to const after the pointer has been peeled off. Without it, const
// wv2::Name would fall to the primary template and stay ours, since the entries below name the
// types without const.
template <class T>
struct Published<const T> {
    using type = const published_t<T>;
};
// Maps the result and each parameter separately. Together with the pointer case it handles the
// loader's exports, which are compared as pointers to functions further down.
template <class R, class... A>
struct Published<R(A...)> {
    using type = published_t<R>(published_t<A>...);
};
// The class is mapped along with the signature, because the type of &wv2::X::Method names wv2::X
// and could otherwise never equal Microsoft's. No calling convention is spelled out: on x86-64 GCC
// ignores __stdcall, so it is not part of the type.
template <class R, class C, class... A>
struct Published<R (C::*)(A...)> {
    using type = published_t<R> (published_t<C>::*)(published_t<A>...);
};

// Adds the full specialization for one name that exists both in wv2 and globally. It has to come
// before the first use of published_t on that type, since a template cannot be specialized after
// it has been instantiated. The semicolon is left to the line that uses the macro.
#define TAMO_PUBLISHED_TYPE(Name) \
    template <>                   \
    struct Published<wv2::Name> { \
        using type = ::Name;      \
    }
// Expands to the same specialization; the second name only sets interfaces apart from enums and
// structs in the list.
#define TAMO_PUBLISHED_INTERFACE(Name) TAMO_PUBLISHED_TYPE(Name)

// Enums and structs that appear in signatures. A type without an entry maps to itself, so the
// methods that mention it fail their signature check at compile time rather than slipping through.
TAMO_PUBLISHED_TYPE(EventRegistrationToken);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_COLOR);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_MOVE_FOCUS_REASON);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_WEB_RESOURCE_CONTEXT);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_WEB_ERROR_STATUS);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_PROCESS_FAILED_KIND);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_PDF_TOOLBAR_ITEMS);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_PERMISSION_KIND);
TAMO_PUBLISHED_TYPE(COREWEBVIEW2_PERMISSION_STATE);
// Interfaces need an entry for two reasons: other methods take pointers to them, and they are the
// class part of the member pointers that TAMO_SAME_METHOD compares.
TAMO_PUBLISHED_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NavigationStartingEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NavigationCompletedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2ProcessFailedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2ContentLoadingEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2SourceChangedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2PermissionRequestedEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2EnvironmentOptions);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2EnvironmentOptions2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2EnvironmentOptions3);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2EnvironmentOptions4);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2EnvironmentOptions6);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Environment);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Controller);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Controller2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2_4);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2_22);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2DownloadStartingEventHandler);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2DownloadStartingEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings3);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings4);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings5);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings6);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings7);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings8);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Settings9);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2Deferral);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2HttpHeadersCollectionIterator);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2HttpRequestHeaders);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2HttpResponseHeaders);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebResourceRequest);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebResourceResponse);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NavigationStartingEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NavigationCompletedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NavigationCompletedEventArgs2);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2ProcessFailedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2WindowFeatures);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2SourceChangedEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2ContentLoadingEventArgs);
TAMO_PUBLISHED_INTERFACE(ICoreWebView2PermissionRequestedEventArgs);
// Only named by a parameter of ours; never held.
TAMO_PUBLISHED_TYPE(ICoreWebView2CustomSchemeRegistration);

// --- Interface ids ------------------------------------------------------------

struct IdCase {
    // The row's label in failure messages, and also the text that the completeness test looks for
    // in the header, so it has to be the bare interface name.
    const char* name;
    // Both ids are held as addresses, so building the table reads neither of them; the comparison
    // happens when the test runs.
    const IID* declared;
    const IID* published;
};

// One argument supplies the label, our id and Microsoft's, so a row cannot compare the ids of two
// different interfaces. The label comes from the # operator and is therefore spelled exactly like
// the interface.
#define TAMO_SAME_ID(Name)                         \
    IdCase {                                       \
#Name, &iid_of < wv2::Name>(), &IID_##Name \
    }

// One row for each interface that the header defines. The completeness test compares these names
// with the header in both directions, so a row for an interface that is merely mentioned there,
// such as ICoreWebView2CustomSchemeRegistration, would fail just as a missing row does.
const IdCase kIds[] = {
    TAMO_SAME_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler),
    TAMO_SAME_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler),
    TAMO_SAME_ID(ICoreWebView2WebResourceRequestedEventHandler),
    TAMO_SAME_ID(ICoreWebView2WebMessageReceivedEventHandler),
    TAMO_SAME_ID(ICoreWebView2NavigationStartingEventHandler),
    TAMO_SAME_ID(ICoreWebView2NavigationCompletedEventHandler),
    TAMO_SAME_ID(ICoreWebView2ProcessFailedEventHandler),
    TAMO_SAME_ID(ICoreWebView2NewWindowRequestedEventHandler),
    TAMO_SAME_ID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
    TAMO_SAME_ID(ICoreWebView2ExecuteScriptCompletedHandler),
    TAMO_SAME_ID(ICoreWebView2ContentLoadingEventHandler),
    TAMO_SAME_ID(ICoreWebView2SourceChangedEventHandler),
    TAMO_SAME_ID(ICoreWebView2PermissionRequestedEventHandler),
    TAMO_SAME_ID(ICoreWebView2EnvironmentOptions),
    TAMO_SAME_ID(ICoreWebView2EnvironmentOptions2),
    TAMO_SAME_ID(ICoreWebView2EnvironmentOptions3),
    TAMO_SAME_ID(ICoreWebView2EnvironmentOptions4),
    TAMO_SAME_ID(ICoreWebView2EnvironmentOptions6),
    TAMO_SAME_ID(ICoreWebView2Environment),
    TAMO_SAME_ID(ICoreWebView2Controller),
    TAMO_SAME_ID(ICoreWebView2Controller2),
    TAMO_SAME_ID(ICoreWebView2),
    TAMO_SAME_ID(ICoreWebView2_4),
    TAMO_SAME_ID(ICoreWebView2_22),
    TAMO_SAME_ID(ICoreWebView2DownloadStartingEventHandler),
    TAMO_SAME_ID(ICoreWebView2DownloadStartingEventArgs),
    TAMO_SAME_ID(ICoreWebView2Settings),
    TAMO_SAME_ID(ICoreWebView2Settings2),
    TAMO_SAME_ID(ICoreWebView2Settings3),
    TAMO_SAME_ID(ICoreWebView2Settings4),
    TAMO_SAME_ID(ICoreWebView2Settings5),
    TAMO_SAME_ID(ICoreWebView2Settings6),
    TAMO_SAME_ID(ICoreWebView2Settings7),
    TAMO_SAME_ID(ICoreWebView2Settings8),
    TAMO_SAME_ID(ICoreWebView2Settings9),
    TAMO_SAME_ID(ICoreWebView2Deferral),
    TAMO_SAME_ID(ICoreWebView2HttpHeadersCollectionIterator),
    TAMO_SAME_ID(ICoreWebView2HttpRequestHeaders),
    TAMO_SAME_ID(ICoreWebView2HttpResponseHeaders),
    TAMO_SAME_ID(ICoreWebView2WebResourceRequest),
    TAMO_SAME_ID(ICoreWebView2WebResourceResponse),
    TAMO_SAME_ID(ICoreWebView2WebResourceRequestedEventArgs),
    TAMO_SAME_ID(ICoreWebView2WebResourceRequestedEventArgs2),
    TAMO_SAME_ID(ICoreWebView2WebMessageReceivedEventArgs),
    TAMO_SAME_ID(ICoreWebView2NavigationStartingEventArgs),
    TAMO_SAME_ID(ICoreWebView2NavigationCompletedEventArgs),
    TAMO_SAME_ID(ICoreWebView2NavigationCompletedEventArgs2),
    TAMO_SAME_ID(ICoreWebView2ProcessFailedEventArgs),
    TAMO_SAME_ID(ICoreWebView2NewWindowRequestedEventArgs),
    TAMO_SAME_ID(ICoreWebView2WindowFeatures),
    TAMO_SAME_ID(ICoreWebView2SourceChangedEventArgs),
    TAMO_SAME_ID(ICoreWebView2ContentLoadingEventArgs),
    TAMO_SAME_ID(ICoreWebView2PermissionRequestedEventArgs),
};

// EXPECT rather than ASSERT, so one run lists all the ids that differ, each with both values as
// text.
TEST(WebView2Abi, EveryInterfaceIdIsMicrosofts) {
    for (const auto& c : kIds) {
        EXPECT_TRUE(IsEqualGUID(*c.declared, *c.published))
            << c.name << ": ours " << text_of(*c.declared) << ", Microsoft's " << text_of(*c.published);
    }
}

// The text form is read at compile time: its fields land where the braced
// form (the one StringFromGUID2 writes back as text) has them.
TEST(WebView2Abi, InterfaceIdTextReadsLikeTheSystem) {
    // The middle id has different digits in each group and mixes upper and lower case, so swapped
    // bytes or a mishandled letter would show. The last one has all bits set, which would expose a
    // digit lost or cut off in a shift.
    const std::pair<IID, const char*> cases[] = {
        {iid_from_string("00000000-0000-0000-c000-000000000046"), "{00000000-0000-0000-C000-000000000046}"},
        {iid_from_string("0123abCD-4567-89ef-FEDC-ba9876543210"), "{0123ABCD-4567-89EF-FEDC-BA9876543210}"},
        {iid_from_string("ffffffff-ffff-ffff-ffff-ffffffffffff"), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    for (const auto& [iid, text] : cases) EXPECT_EQ(text_of(iid), text);
    // IUnknown is shared with the system instead of being declared in wv2, and iid_of has to work
    // for it too.
    EXPECT_TRUE(IsEqualGUID(iid_of<IUnknown>(), IID_IUnknown));
}

// --- Vtable slots ---------------------------------------------------------------
//
// How a slot is measured: a probe object whose first word (where GCC, like
// COM, keeps an object's vtable pointer) points at a table of functions, the
// one at index N returning N. Calling an interface method on the probe
// through a pointer to the method makes the compiler load the method's slot
// from the table and call that entry, so the call returns the slot the
// declaration gave the method. An entry that takes only `this` can stand in
// for a method of any parameters because on x86-64 Windows the caller owns
// the stack and the argument registers (the build is x86-64 only). The
// probe's address reaches the call through a volatile, so the compiler
// cannot reason about what object it is.

static_assert(sizeof(void*) == 8, "the probe relies on the x86-64 calling convention");

using ProbeEntry = HRESULT(STDMETHODCALLTYPE*)(void*);

// Each Slot value is a separate function, so the address stored in a table entry is enough to tell
// which entry was called; the void* receives the probe as `this` and is ignored.
template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE answer_slot(void*) {
    return static_cast<HRESULT>(Slot);
}

// The index sequence 0, 1, 2, ... expands into answer_slot<0>, answer_slot<1>, answer_slot<2>,
// ..., which puts the function returning N at index N. The array's length follows from the same
// pack, so the two cannot get out of step.
template <std::size_t... Slots>
constexpr std::array<ProbeEntry, sizeof...(Slots)> probe_table(std::index_sequence<Slots...>) {
    return {&answer_slot<Slots>...};
}

// More entries than any declared interface has slots.
constexpr auto kProbeTable = probe_table(std::make_index_sequence<160>{});

// Stands in for a COM object. It has to stay a single pointer at offset 0, because the call
// through an interface reads the vtable address from there. All probes share the one constant
// table, so they are cheap to create and hold no references.
struct Probe {
    const ProbeEntry* vtable = kProbeTable.data();
};

// The result points at the caller's probe, not at a real Interface, so it is good for virtual
// calls while that probe lives and for nothing else. Going through void* means the address is not
// adjusted on the way.
template <class Interface>
Interface* probe_as(Probe& probe) {
    void* volatile opaque = &probe;
    return static_cast<Interface*>(opaque);
}

// A value of any parameter type: null pointers, zero numbers, empty structs.
template <class T>
std::remove_cvref_t<T> zero() {
    // Reference and const are stripped from the parameter type first, so a REFIID parameter gets a
    // zero IID by value. That temporary lives until the end of the full expression, which is long
    // enough for the call it is passed to.
    return {};
}

// The slot of a method, called through the declaration that `method` points into.
template <class R, class C, class... A>
long slot_of(R (C::*method)(A...)) {
    // For &::ICoreWebView2::get_Source the compiler loads entry 4 of the table, answer_slot<4>
    // runs and the result is 4. The arguments exist to make the call compile; the entry never
    // reads them. A method returning ULONG, such as AddRef, works as well, since ULONG and HRESULT
    // are both 32 bits wide and come back in the same register.
    Probe probe;
    return static_cast<long>((probe_as<C>(probe)->*method)(zero<A>()...));
}

// One method seen through two declarations. The function pointers come from lambdas without
// captures, so building the table makes no probe call; the calls happen in the test, where a
// mismatch can be reported with the method's name.
struct SlotCase {
    const char* method;
    long (*ours)();
    long (*microsofts)();
};

// A method we call: Microsoft's signature (compile time) and slot.
#define TAMO_SAME_METHOD(Interface, Method)                                                        \
    SlotCase {                                                                                     \
#Interface "::" #Method,                                                                         \
            [] {                                                                                         \
                static_assert(std::is_same_v<published_t<decltype(&wv2::Interface::Method)>,             \
                                             decltype(&::Interface::Method)>,                            \
                              #Interface "::" #Method " differs from Microsoft's signature");            \
                return slot_of(&wv2::Interface::Method);                                                 \
            },                                                                                           \
            [] { return slot_of(&::Interface::Method); } \
    }
// A placeholder: only its slot.
#define TAMO_SAME_SLOT(Interface, Method)                                                                 \
    SlotCase {                                                                                            \
#Interface "::" #Method,                                                                          \
            [] { return slot_of(&wv2::Interface::Method); }, [] { return slot_of(&::Interface::Method); } \
    }

// The order of the rows does not matter, but each label does: it names the interface that declares
// the method, which is how declared_methods() reports it. TAMO_SAME_SLOT is for the methods whose
// parameters our header leaves as void*; once such a method gets its real signature, its row
// should become TAMO_SAME_METHOD so that the signature is compared too.
const SlotCase kMethods[] = {
    TAMO_SAME_METHOD(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2WebMessageReceivedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2NavigationCompletedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2ProcessFailedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2ExecuteScriptCompletedHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2ContentLoadingEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2SourceChangedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, get_Language),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, put_Language),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions2, get_ExclusiveUserDataFolderAccess),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions2, put_ExclusiveUserDataFolderAccess),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions3, get_IsCustomCrashReportingEnabled),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions3, put_IsCustomCrashReportingEnabled),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions4, SetCustomSchemeRegistrations),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions6, get_AreBrowserExtensionsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2EnvironmentOptions6, put_AreBrowserExtensionsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Environment, CreateCoreWebView2Controller),
    TAMO_SAME_METHOD(ICoreWebView2Environment, CreateWebResourceResponse),
    TAMO_SAME_METHOD(ICoreWebView2Environment, get_BrowserVersionString),
    TAMO_SAME_SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable),
    TAMO_SAME_METHOD(ICoreWebView2Environment, remove_NewBrowserVersionAvailable),
    TAMO_SAME_METHOD(ICoreWebView2Controller, get_IsVisible),
    TAMO_SAME_METHOD(ICoreWebView2Controller, put_IsVisible),
    TAMO_SAME_METHOD(ICoreWebView2Controller, get_Bounds),
    TAMO_SAME_METHOD(ICoreWebView2Controller, put_Bounds),
    TAMO_SAME_METHOD(ICoreWebView2Controller, get_ZoomFactor),
    TAMO_SAME_METHOD(ICoreWebView2Controller, put_ZoomFactor),
    TAMO_SAME_SLOT(ICoreWebView2Controller, add_ZoomFactorChanged),
    TAMO_SAME_METHOD(ICoreWebView2Controller, remove_ZoomFactorChanged),
    TAMO_SAME_METHOD(ICoreWebView2Controller, SetBoundsAndZoomFactor),
    TAMO_SAME_METHOD(ICoreWebView2Controller, MoveFocus),
    TAMO_SAME_SLOT(ICoreWebView2Controller, add_MoveFocusRequested),
    TAMO_SAME_METHOD(ICoreWebView2Controller, remove_MoveFocusRequested),
    TAMO_SAME_SLOT(ICoreWebView2Controller, add_GotFocus),
    TAMO_SAME_METHOD(ICoreWebView2Controller, remove_GotFocus),
    TAMO_SAME_SLOT(ICoreWebView2Controller, add_LostFocus),
    TAMO_SAME_METHOD(ICoreWebView2Controller, remove_LostFocus),
    TAMO_SAME_SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed),
    TAMO_SAME_METHOD(ICoreWebView2Controller, remove_AcceleratorKeyPressed),
    TAMO_SAME_METHOD(ICoreWebView2Controller, get_ParentWindow),
    TAMO_SAME_METHOD(ICoreWebView2Controller, put_ParentWindow),
    TAMO_SAME_METHOD(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
    TAMO_SAME_METHOD(ICoreWebView2Controller, Close),
    TAMO_SAME_METHOD(ICoreWebView2Controller, get_CoreWebView2),
    TAMO_SAME_METHOD(ICoreWebView2Controller2, get_DefaultBackgroundColor),
    TAMO_SAME_METHOD(ICoreWebView2Controller2, put_DefaultBackgroundColor),
    TAMO_SAME_METHOD(ICoreWebView2, get_Settings),
    TAMO_SAME_METHOD(ICoreWebView2, get_Source),
    TAMO_SAME_METHOD(ICoreWebView2, Navigate),
    TAMO_SAME_METHOD(ICoreWebView2, NavigateToString),
    TAMO_SAME_METHOD(ICoreWebView2, add_NavigationStarting),
    TAMO_SAME_METHOD(ICoreWebView2, remove_NavigationStarting),
    TAMO_SAME_METHOD(ICoreWebView2, add_ContentLoading),
    TAMO_SAME_METHOD(ICoreWebView2, remove_ContentLoading),
    TAMO_SAME_METHOD(ICoreWebView2, add_SourceChanged),
    TAMO_SAME_METHOD(ICoreWebView2, remove_SourceChanged),
    TAMO_SAME_SLOT(ICoreWebView2, add_HistoryChanged),
    TAMO_SAME_METHOD(ICoreWebView2, remove_HistoryChanged),
    TAMO_SAME_METHOD(ICoreWebView2, add_NavigationCompleted),
    TAMO_SAME_METHOD(ICoreWebView2, remove_NavigationCompleted),
    TAMO_SAME_SLOT(ICoreWebView2, add_FrameNavigationStarting),
    TAMO_SAME_METHOD(ICoreWebView2, remove_FrameNavigationStarting),
    TAMO_SAME_SLOT(ICoreWebView2, add_FrameNavigationCompleted),
    TAMO_SAME_METHOD(ICoreWebView2, remove_FrameNavigationCompleted),
    TAMO_SAME_SLOT(ICoreWebView2, add_ScriptDialogOpening),
    TAMO_SAME_METHOD(ICoreWebView2, remove_ScriptDialogOpening),
    TAMO_SAME_METHOD(ICoreWebView2, add_PermissionRequested),
    TAMO_SAME_METHOD(ICoreWebView2, remove_PermissionRequested),
    TAMO_SAME_METHOD(ICoreWebView2, add_ProcessFailed),
    TAMO_SAME_METHOD(ICoreWebView2, remove_ProcessFailed),
    TAMO_SAME_METHOD(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
    TAMO_SAME_METHOD(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated),
    TAMO_SAME_METHOD(ICoreWebView2, ExecuteScript),
    TAMO_SAME_SLOT(ICoreWebView2, CapturePreview),
    TAMO_SAME_METHOD(ICoreWebView2, Reload),
    TAMO_SAME_METHOD(ICoreWebView2, PostWebMessageAsJson),
    TAMO_SAME_METHOD(ICoreWebView2, PostWebMessageAsString),
    TAMO_SAME_METHOD(ICoreWebView2, add_WebMessageReceived),
    TAMO_SAME_METHOD(ICoreWebView2, remove_WebMessageReceived),
    TAMO_SAME_SLOT(ICoreWebView2, CallDevToolsProtocolMethod),
    TAMO_SAME_METHOD(ICoreWebView2, get_BrowserProcessId),
    TAMO_SAME_METHOD(ICoreWebView2, get_CanGoBack),
    TAMO_SAME_METHOD(ICoreWebView2, get_CanGoForward),
    TAMO_SAME_METHOD(ICoreWebView2, GoBack),
    TAMO_SAME_METHOD(ICoreWebView2, GoForward),
    TAMO_SAME_SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver),
    TAMO_SAME_METHOD(ICoreWebView2, Stop),
    TAMO_SAME_METHOD(ICoreWebView2, add_NewWindowRequested),
    TAMO_SAME_METHOD(ICoreWebView2, remove_NewWindowRequested),
    TAMO_SAME_SLOT(ICoreWebView2, add_DocumentTitleChanged),
    TAMO_SAME_METHOD(ICoreWebView2, remove_DocumentTitleChanged),
    TAMO_SAME_METHOD(ICoreWebView2, get_DocumentTitle),
    TAMO_SAME_SLOT(ICoreWebView2, AddHostObjectToScript),
    TAMO_SAME_METHOD(ICoreWebView2, RemoveHostObjectFromScript),
    TAMO_SAME_METHOD(ICoreWebView2, OpenDevToolsWindow),
    TAMO_SAME_SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged),
    TAMO_SAME_METHOD(ICoreWebView2, remove_ContainsFullScreenElementChanged),
    TAMO_SAME_METHOD(ICoreWebView2, get_ContainsFullScreenElement),
    TAMO_SAME_METHOD(ICoreWebView2, add_WebResourceRequested),
    TAMO_SAME_METHOD(ICoreWebView2, remove_WebResourceRequested),
    TAMO_SAME_METHOD(ICoreWebView2, AddWebResourceRequestedFilter),
    TAMO_SAME_METHOD(ICoreWebView2, RemoveWebResourceRequestedFilter),
    TAMO_SAME_SLOT(ICoreWebView2, add_WindowCloseRequested),
    TAMO_SAME_METHOD(ICoreWebView2, remove_WindowCloseRequested),
    TAMO_SAME_METHOD(ICoreWebView2_4, add_DownloadStarting),
    TAMO_SAME_METHOD(ICoreWebView2_4, remove_DownloadStarting),
    TAMO_SAME_METHOD(ICoreWebView2DownloadStartingEventHandler, Invoke),
    TAMO_SAME_METHOD(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds),
    TAMO_SAME_METHOD(ICoreWebView2_22, RemoveWebResourceRequestedFilterWithRequestSourceKinds),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_IsScriptEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_IsScriptEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_IsWebMessageEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_IsWebMessageEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_IsStatusBarEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_IsStatusBarEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_AreDevToolsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_AreDevToolsEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_AreHostObjectsAllowed),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_AreHostObjectsAllowed),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_IsZoomControlEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_IsZoomControlEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings2, get_UserAgent),
    TAMO_SAME_METHOD(ICoreWebView2Settings2, put_UserAgent),
    TAMO_SAME_METHOD(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings4, get_IsPasswordAutosaveEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings4, put_IsPasswordAutosaveEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings4, get_IsGeneralAutofillEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings5, get_IsPinchZoomEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings5, put_IsPinchZoomEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings6, get_IsSwipeNavigationEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings7, get_HiddenPdfToolbarItems),
    TAMO_SAME_METHOD(ICoreWebView2Settings7, put_HiddenPdfToolbarItems),
    TAMO_SAME_METHOD(ICoreWebView2Settings8, get_IsReputationCheckingRequired),
    TAMO_SAME_METHOD(ICoreWebView2Settings8, put_IsReputationCheckingRequired),
    TAMO_SAME_METHOD(ICoreWebView2Settings9, get_IsNonClientRegionSupportEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Settings9, put_IsNonClientRegionSupportEnabled),
    TAMO_SAME_METHOD(ICoreWebView2Deferral, Complete),
    TAMO_SAME_METHOD(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpHeadersCollectionIterator, MoveNext),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, GetHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, GetHeaders),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, Contains),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, SetHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, RemoveHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpRequestHeaders, GetIterator),
    TAMO_SAME_METHOD(ICoreWebView2HttpResponseHeaders, AppendHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpResponseHeaders, Contains),
    TAMO_SAME_METHOD(ICoreWebView2HttpResponseHeaders, GetHeader),
    TAMO_SAME_METHOD(ICoreWebView2HttpResponseHeaders, GetHeaders),
    TAMO_SAME_METHOD(ICoreWebView2HttpResponseHeaders, GetIterator),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, get_Uri),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, put_Uri),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, get_Method),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, put_Method),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, get_Content),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, put_Content),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequest, get_Headers),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, get_Content),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, put_Content),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, get_Headers),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, get_StatusCode),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, put_StatusCode),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, get_ReasonPhrase),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceResponse, put_ReasonPhrase),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_Response),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
    TAMO_SAME_METHOD(ICoreWebView2WebResourceRequestedEventArgs2, get_RequestedSourceKind),
    TAMO_SAME_METHOD(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
    TAMO_SAME_METHOD(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson),
    TAMO_SAME_METHOD(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_Uri),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_Cancel),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
    TAMO_SAME_METHOD(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
    TAMO_SAME_METHOD(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
    TAMO_SAME_METHOD(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
    TAMO_SAME_METHOD(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId),
    TAMO_SAME_METHOD(ICoreWebView2NavigationCompletedEventArgs2, get_HttpStatusCode),
    TAMO_SAME_METHOD(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_Handled),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral),
    TAMO_SAME_METHOD(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_HasPosition),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_HasSize),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_Left),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_Top),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_Height),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_Width),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_ShouldDisplayMenuBar),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_ShouldDisplayStatus),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_ShouldDisplayToolbar),
    TAMO_SAME_METHOD(ICoreWebView2WindowFeatures, get_ShouldDisplayScrollBars),
    TAMO_SAME_METHOD(ICoreWebView2SourceChangedEventArgs, get_IsNewDocument),
    TAMO_SAME_METHOD(ICoreWebView2ContentLoadingEventArgs, get_IsErrorPage),
    TAMO_SAME_METHOD(ICoreWebView2ContentLoadingEventArgs, get_NavigationId),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, get_Uri),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, get_IsUserInitiated),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, get_State),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, put_State),
    TAMO_SAME_METHOD(ICoreWebView2PermissionRequestedEventArgs, GetDeferral),
};

// ICoreWebView2_22's run of numbered placeholders stands for the methods of
// ICoreWebView2_2 ... ICoreWebView2_21: its first and last are theirs.
const SlotCase kPlaceholderRun[] = {
    {"ICoreWebView2_22::slot_61 (ICoreWebView2_2::add_WebResourceResponseReceived)",
     [] { return slot_of(&wv2::ICoreWebView2_22::slot_61); },
     [] { return slot_of(&::ICoreWebView2_2::add_WebResourceResponseReceived); }},
    {"ICoreWebView2_22::slot_122 (ICoreWebView2_21::ExecuteScriptWithResult)",
     [] { return slot_of(&wv2::ICoreWebView2_22::slot_122); },
     [] { return slot_of(&::ICoreWebView2_21::ExecuteScriptWithResult); }},
};

// What every comparison below relies on: the probe tells slots apart, and
// reads the slots COM fixes for everyone (IUnknown's three, then the
// interface's first method).
TEST(WebView2Abi, TheProbeReadsSlots) {
    // mingw-w64's IUnknown adds a template overload of QueryInterface.
    EXPECT_EQ(slot_of(static_cast<HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**)>(
                  &IUnknown::QueryInterface)),
              0);
    // An entry number equal to the position proves that the table is indexed as intended; a probe
    // that answered the same number for everything would make all the comparisons between the two
    // declarations pass.
    EXPECT_EQ(slot_of(&IUnknown::AddRef), 1);
    EXPECT_EQ(slot_of(&IUnknown::Release), 2);
    // An interface derived directly from IUnknown starts after slots 0, 1 and 2, so its first
    // method is at 3 and its second, checked next, at 4.
    EXPECT_EQ(slot_of(&::ICoreWebView2::get_Settings), 3);
    EXPECT_EQ(slot_of(&::ICoreWebView2::get_Source), 4);
}

// The expected value is not written down anywhere: both declarations are measured and have to
// agree. A method added or removed in the middle of one of our interfaces therefore shows up as a
// row of failures from that method on.
TEST(WebView2Abi, EveryMethodHasMicrosoftsSlot) {
    for (const auto& c : kMethods) EXPECT_EQ(c.ours(), c.microsofts()) << c.method;
    // ICoreWebView2 has 58 rows in kMethods, which fill slots 3 to 60, so the run that follows it
    // starts at 61. Checking the two ends is enough to find a placeholder too many or too few
    // between them, because it would move the last one away from Microsoft's slot.
    for (const auto& c : kPlaceholderRun) EXPECT_EQ(c.ours(), c.microsofts()) << c.method;
}

// --- Shapes and values --------------------------------------------------------

// Every interface is one vtable pointer and nothing else, derives from
// IUnknown, and has no virtual destructor (which would take slots).
template <class... Interfaces>
constexpr bool all_plain_interfaces = ((sizeof(Interfaces) == sizeof(void*) &&
                                        std::is_abstract_v<Interfaces> &&
                                        std::is_base_of_v<IUnknown, Interfaces> &&
                                        !std::has_virtual_destructor_v<Interfaces>)&&...);
// The single-pointer size matters to the probe as well: a second base with virtual methods would
// bring a second vtable pointer, which Probe does not have. The conditions are folded into one
// value, so a failure here does not say which interface caused it.
static_assert(
    all_plain_interfaces<
        wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        wv2::ICoreWebView2WebResourceRequestedEventHandler, wv2::ICoreWebView2WebMessageReceivedEventHandler,
        wv2::ICoreWebView2NavigationStartingEventHandler, wv2::ICoreWebView2NavigationCompletedEventHandler,
        wv2::ICoreWebView2ProcessFailedEventHandler, wv2::ICoreWebView2NewWindowRequestedEventHandler,
        wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        wv2::ICoreWebView2ExecuteScriptCompletedHandler, wv2::ICoreWebView2ContentLoadingEventHandler,
        wv2::ICoreWebView2SourceChangedEventHandler, wv2::ICoreWebView2PermissionRequestedEventHandler,
        wv2::ICoreWebView2EnvironmentOptions, wv2::ICoreWebView2EnvironmentOptions2,
        wv2::ICoreWebView2EnvironmentOptions3, wv2::ICoreWebView2EnvironmentOptions4,
        wv2::ICoreWebView2EnvironmentOptions6, wv2::ICoreWebView2Environment, wv2::ICoreWebView2Controller,
        wv2::ICoreWebView2Controller2, wv2::ICoreWebView2, wv2::ICoreWebView2_22, wv2::ICoreWebView2Settings,
        wv2::ICoreWebView2Settings2, wv2::ICoreWebView2Settings3, wv2::ICoreWebView2Settings4,
        wv2::ICoreWebView2Settings5, wv2::ICoreWebView2Settings6, wv2::ICoreWebView2Settings7,
        wv2::ICoreWebView2Settings8, wv2::ICoreWebView2Settings9, wv2::ICoreWebView2Deferral,
        wv2::ICoreWebView2HttpHeadersCollectionIterator, wv2::ICoreWebView2HttpRequestHeaders,
        wv2::ICoreWebView2HttpResponseHeaders, wv2::ICoreWebView2WebResourceRequest,
        wv2::ICoreWebView2WebResourceResponse, wv2::ICoreWebView2WebResourceRequestedEventArgs,
        wv2::ICoreWebView2WebResourceRequestedEventArgs2, wv2::ICoreWebView2WebMessageReceivedEventArgs,
        wv2::ICoreWebView2NavigationStartingEventArgs, wv2::ICoreWebView2NavigationCompletedEventArgs,
        wv2::ICoreWebView2NavigationCompletedEventArgs2, wv2::ICoreWebView2ProcessFailedEventArgs,
        wv2::ICoreWebView2NewWindowRequestedEventArgs, wv2::ICoreWebView2WindowFeatures,
        wv2::ICoreWebView2SourceChangedEventArgs, wv2::ICoreWebView2ContentLoadingEventArgs,
        wv2::ICoreWebView2PermissionRequestedEventArgs>);

// Passed by value across the boundary: sizes and field places as Microsoft's.
static_assert(sizeof(wv2::EventRegistrationToken) == sizeof(::EventRegistrationToken) &&
              offsetof(wv2::EventRegistrationToken, value) == offsetof(::EventRegistrationToken, value));
// The size alone would not notice two channels in exchanged places, so each field's offset is
// compared as well.
static_assert(sizeof(wv2::COREWEBVIEW2_COLOR) == sizeof(::COREWEBVIEW2_COLOR) &&
              offsetof(wv2::COREWEBVIEW2_COLOR, A) == offsetof(::COREWEBVIEW2_COLOR, A) &&
              offsetof(wv2::COREWEBVIEW2_COLOR, R) == offsetof(::COREWEBVIEW2_COLOR, R) &&
              offsetof(wv2::COREWEBVIEW2_COLOR, G) == offsetof(::COREWEBVIEW2_COLOR, G) &&
              offsetof(wv2::COREWEBVIEW2_COLOR, B) == offsetof(::COREWEBVIEW2_COLOR, B));

// The loader's exports as Microsoft's header declares them.
static_assert(std::is_same_v<published_t<wv2::CreateCoreWebView2EnvironmentWithOptionsFunction>,
                             decltype(&::CreateCoreWebView2EnvironmentWithOptions)>);
// The mapping goes through the pointer case and then the function case, down to each parameter.
// decltype does not evaluate its operand, so naming the export here does not make the test link
// against the loader.
static_assert(std::is_same_v<published_t<wv2::GetAvailableCoreWebView2BrowserVersionStringFunction>,
                             decltype(&::GetAvailableCoreWebView2BrowserVersionString)>);

// Holds just a name because nothing is left to compare at run time: by the time a row exists, its
// static_asserts have passed.
struct EnumeratorCase {
    const char* name;
};

// Same value and same width as Microsoft's, at compile time; the table only
// lists the names for the completeness check.
#define TAMO_SAME_ENUMERATOR(Name)                                                                   \
    EnumeratorCase {                                                                                 \
        [] {                                                                                         \
            static_assert(static_cast<std::int64_t>(wv2::Name) == static_cast<std::int64_t>(::Name), \
                          #Name " differs from Microsoft's value");                                  \
            static_assert(sizeof(wv2::Name) == sizeof(::Name), #Name " differs in width");           \
            return #Name;                                                                            \
        }()                                                                                          \
    }

// Each row is a lambda called on the spot, and compiling its body is what checks the value. Both
// sides are widened to 64 bits, which also reveals a difference in sign: a 32-bit value with all
// bits set reads as 4294967295 if unsigned but as -1 if signed.
const EnumeratorCase kEnumerators[] = {
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_CAMERA),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_STATE_DEFAULT),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_STATE_ALLOW),
    TAMO_SAME_ENUMERATOR(COREWEBVIEW2_PERMISSION_STATE_DENY),
};

// --- Completeness -------------------------------------------------------------

std::string header_text() {
    // The path is a macro that has to be defined when this is compiled. Binary mode hands the
    // bytes over as they are, so the header needs plain line feeds: a carriage return at the end
    // of a line would hide a trailing STDMETHODCALLTYPE from ends_with in declared_methods().
    std::ifstream in(TAMO_WEBVIEW2_ABI_HEADER, std::ios::binary);
    std::ostringstream text;
    // If the file could not be opened, nothing is copied and the result is an empty string, which
    // the completeness test checks for before it compares anything.
    text << in.rdbuf();
    return text.str();
}

// Collects the first group of each match. Returning a set means that the order in the header and
// repeated matches make no difference to the comparison with the tables.
std::set<std::string> matches(const std::string& text, const char* pattern) {
    std::set<std::string> found;
    // A named object, because the iterators below keep pointing at the expression and at `text`;
    // both have to outlive the loop.
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        // A pattern with a second group that matched gives both joined, "ICoreWebView2" and
        // "Reload" becoming "ICoreWebView2::Reload". The patterns in the test below have a single
        // group, so their result is the plain name.
        found.insert((*it)[1].str() + ((*it).size() > 2 && (*it)[2].matched ? "::" + (*it)[2].str() : ""));
    }
    return found;
}

// "Interface::Method" for every method declared in our header, read as the
// header is laid out: one interface per `struct I... : Base {`, ended by `};`.
std::set<std::string> declared_methods(const std::string& text) {
    std::set<std::string> found;
    // Needs the base and the opening brace on the same line, as in "struct
    // ICoreWebView2Controller2 : ICoreWebView2Controller {". A forward declaration has neither and
    // is passed over.
    const std::regex open(R"(^struct (ICoreWebView2\w*) : \w+ \{)");
    // The name is the word right after the calling convention, followed directly by a parenthesis:
    // "STDMETHODCALLTYPE Close(" gives Close. It allows exactly one space, which is why a broken
    // line is joined with one below.
    const std::regex method(R"(STDMETHODCALLTYPE (\w+)\()");
    std::istringstream lines(text);
    // `current` is the interface whose body is being read, empty outside of one; `held` is the
    // first half of a broken declaration, empty when there is none.
    std::string line, current, held;
    while (std::getline(lines, line)) {
        // A declaration the formatter broke after its calling convention
        // goes on with its name on the next line.
        if (line.ends_with("STDMETHODCALLTYPE")) {
            // Nothing is searched yet, since the name is still to come. The next pass of the loop
            // picks the line up again.
            held = line;
            continue;
        }
        if (!held.empty()) {
            // The indentation is cut so that exactly one space separates the two halves, as the
            // method pattern expects. The continuation must not be blank: find_first_not_of would
            // then return npos and substr would throw.
            line = held + " " + line.substr(line.find_first_not_of(' '));
            // Without this, the same half would be put in front of each line that follows.
            held.clear();
        }
        std::smatch m;
        if (std::regex_search(line, m, open)) {
            // Starts a new interface. The match refers into `line`, which the next getline
            // overwrites, so the name is copied out here.
            current = m[1];
        } else if (line.starts_with("};")) {
            // The closing brace has to stand at the start of the line. From here to the next
            // interface, a line with STDMETHODCALLTYPE, such as a function pointer type, is not
            // counted as a method.
            current.clear();
        } else if (!current.empty() && std::regex_search(line, m, method)) {
            // The search stops at the first hit, so the header has to keep to one method per line;
            // a second one on the same line would not be seen.
            found.insert(current + "::" + m[1].str());
        }
    }
    return found;
}

// The row types keep their label in different fields, `name` or `method`, so the caller passes a
// function that picks it. A row entered twice collapses into one and goes unnoticed here.
template <class Range, class Name>
std::set<std::string> names_of(const Range& table, Name name) {
    std::set<std::string> out;
    for (const auto& c : table) out.insert(name(c));
    return out;
}

// Sets are compared for equality, so this fails both for a declaration without a row and for a row
// whose declaration is gone or no longer has the layout the patterns expect.
TEST(WebView2Abi, TheTablesNameEverythingOurHeaderDeclares) {
    const std::string text = header_text();
    // Stops here, because an unreadable header would otherwise be reported as four long lists of
    // missing names.
    ASSERT_FALSE(text.empty()) << "cannot read " << TAMO_WEBVIEW2_ABI_HEADER;
    // The \n in front ties the match to the start of a line, so a #define of the macro is not
    // taken for a use of it.
    EXPECT_EQ(names_of(kIds, [](const IdCase& c) { return std::string(c.name); }),
              matches(text, R"(\nTAMO_WV2_INTERFACE_ID\((\w+),)"));
    // The same table is checked a second time, against the struct definitions. Together the two
    // checks also require that each interface has its id and each id its interface.
    EXPECT_EQ(names_of(kIds, [](const IdCase& c) { return std::string(c.name); }),
              matches(text, R"(\nstruct (ICoreWebView2\w*) : \w+ \{)"));
    EXPECT_EQ(names_of(kMethods, [](const SlotCase& c) { return std::string(c.method); }),
              declared_methods(text));
    // An enumerator is recognised by its indentation and the " = " after its name, so it is seen
    // only when it has an explicit value and a line to itself.
    EXPECT_EQ(names_of(kEnumerators, [](const EnumeratorCase& c) { return std::string(c.name); }),
              matches(text, R"(\n\s+(COREWEBVIEW2_[A-Z0-9_]+) = )"));
}

// --- ComPtr and CoString ------------------------------------------------------

// A deferral that counts its references and answers for IUnknown and itself.
class CountedDeferral final : public wv2::ICoreWebView2Deferral {
public:
    // Follows the COM contract that ComPtr's query has to deal with: a successful answer carries a
    // new reference for the caller, and a refused one clears the out parameter and leaves the
    // count alone.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, iid_of<wv2::ICoreWebView2Deferral>())) {
            // This reference belongs to the caller, who has to release it; the tests see it as a
            // step from 2 to 3.
            AddRef();
            *object = static_cast<wv2::ICoreWebView2Deferral*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Never deletes the object, which lives on the test's stack. That keeps the count readable
    // after the last holder has gone, so a test can compare it with its starting value.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Complete() override {
        // Lets a test prove that a call made through the smart pointer arrived at this object.
        ++completions;
        return S_OK;
    }

    // Starting at 1 means that a correct test ends at 1 again: a higher number is a leaked
    // reference, a lower one a release too many. The counter is a plain integer, as each test uses
    // it from one thread.
    ULONG references = 1;  // the test's own
    int completions = 0;
};

TEST(ComPtr, HoldsExactlyTheReferencesItTakes) {
    CountedDeferral deferral;
    {
        // adopt() takes the pointer without counting, so the number is still 1 at this point; the
        // next line supplies the reference that `adopted` will release.
        auto adopted = ComPtr<wv2::ICoreWebView2Deferral>::adopt(&deferral);
        deferral.AddRef();  // the reference `adopted` took over
        EXPECT_EQ(deferral.references, 2u);
        {
            // A copy takes a reference of its own, from 2 to 3.
            const auto copy = adopted;
            EXPECT_EQ(deferral.references, 3u);
            // A move passes the existing reference on, so the count stays at 3 and the source is
            // left empty.
            auto moved = std::move(adopted);
            EXPECT_EQ(deferral.references, 3u);
            EXPECT_FALSE(adopted);
            EXPECT_EQ(moved.get(), &deferral);
            moved->Complete();
        }
        // The inner block has ended: `moved` and `copy` released one reference each, from 3 to 1.
        // `adopted` is still in scope but was emptied by the move, so the one left is the test's
        // own.
        EXPECT_EQ(deferral.references, 1u);
        // Unlike adopt(), share() adds a reference, leaving the caller's own untouched.
        const auto shared = ComPtr<wv2::ICoreWebView2Deferral>::share(&deferral);
        EXPECT_EQ(deferral.references, 2u);
    }
    // `shared` has given up its reference. `adopted` was destroyed as well, and the unchanged
    // total shows that an empty holder releases nothing.
    EXPECT_EQ(deferral.references, 1u);
    EXPECT_EQ(deferral.completions, 1);
}

TEST(ComPtr, PutReleasesWhatWasHeldBeforeTheOutParameterFillsIt) {
    CountedDeferral first;
    CountedDeferral second;
    auto held = ComPtr<wv2::ICoreWebView2Deferral>::share(&first);
    EXPECT_EQ(first.references, 2u);
    // Asking for the address already drops the old object, from 2 to 1, before anything new is
    // stored. Otherwise the raw write through `slot` would overwrite the pointer and leak the
    // reference.
    wv2::ICoreWebView2Deferral** slot = held.put();
    EXPECT_EQ(first.references, 1u);
    ASSERT_NE(slot, nullptr);
    // The slot is cleared too, so a getter that fails without writing leaves the holder empty and
    // not pointing at the object it has just released.
    EXPECT_EQ(*slot, nullptr);
    second.AddRef();  // an out parameter hands over a reference
    *slot = &second;
    // `slot` is the address of the holder's own pointer, so the raw write is visible at once with
    // no further call.
    EXPECT_EQ(held.get(), &second);
    held.reset();
    // 1 for the test, 2 after the reference handed over, and back to 1 because reset() released
    // it: the holder treats what came in through put() as its own.
    EXPECT_EQ(second.references, 1u);
}

TEST(ComPtr, DetachHandsTheReferenceOver) {
    CountedDeferral deferral;
    auto held = ComPtr<wv2::ICoreWebView2Deferral>::share(&deferral);
    // The holder gives up the pointer without releasing it, so from here on `raw` carries that
    // reference.
    wv2::ICoreWebView2Deferral* raw = held.detach();
    EXPECT_FALSE(held);
    // Resetting the emptied holder must do nothing; the count of 2 on the next line is the test's
    // reference plus the one in `raw`.
    held.reset();
    EXPECT_EQ(deferral.references, 2u);
    // Whoever detaches has to release; this brings the count back to the test's own.
    raw->Release();
}

TEST(ComPtr, QueryGivesTheInterfaceOrNothing) {
    CountedDeferral deferral;
    const auto held = ComPtr<wv2::ICoreWebView2Deferral>::share(&deferral);
    {
        // The count reaches 3: the test's, the one in `held`, and the one that QueryInterface
        // added for `unknown`. The result must take that one over without adding another.
        const auto unknown = held.query<IUnknown>();
        EXPECT_TRUE(unknown);
        EXPECT_EQ(deferral.references, 3u);
        // CountedDeferral does not know this interface and answers E_NOINTERFACE, which has to
        // come out as an empty pointer with the count still at 3.
        const auto settings = held.query<wv2::ICoreWebView2Settings9>();
        EXPECT_FALSE(settings);
        EXPECT_EQ(deferral.references, 3u);
    }
    // `unknown` released its reference at the end of the block, and `settings` had none to
    // release.
    EXPECT_EQ(deferral.references, 2u);
    // On an empty holder there is no object to ask, so the result has to be empty without a call
    // through the null pointer.
    EXPECT_FALSE(ComPtr<wv2::ICoreWebView2Deferral>().query<IUnknown>());
}

TEST(CoString, OwnsWhatAnOutParameterHandsOver) {
    CoString text;
    EXPECT_FALSE(text);
    // With no buffer at all, view() still has to give a usable empty view instead of reading
    // through a null pointer.
    EXPECT_TRUE(text.view().empty());
    const auto source = CoString::copy_of(L"https://chat.example/");
    ASSERT_TRUE(source);
    // What a COM getter does with its LPWSTR* parameter.
    *text.put() = CoString::copy_of(source.view()).release();
    // The raw pointer was stored through put(), and the string sees it without being told, just as
    // after a real getter.
    EXPECT_EQ(text.view(), L"https://chat.example/");
    // Same characters, different buffers: each object frees its own, so sharing one would free it
    // twice.
    EXPECT_NE(text.get(), source.get());

    // The buffer changes owner and the source is left empty, so it is freed once.
    CoString moved = std::move(text);
    EXPECT_FALSE(text);
    EXPECT_EQ(moved.view(), L"https://chat.example/");

    // release() gives the buffer away without freeing it, so the test has to free it itself.
    // CoTaskMemFree is the right call because COM strings handed to a caller come from the COM
    // task allocator.
    LPWSTR handed = moved.release();
    EXPECT_FALSE(moved);
    ASSERT_NE(handed, nullptr);
    CoTaskMemFree(handed);
}

TEST(CoString, CopiesKeepEveryCharacter) {
    // The last text is built with an explicit length, since a view made from the pointer alone
    // would end at the NUL. Its 10 characters are "nul", the NUL itself and "inside": 3 + 1 + 6.
    const std::wstring_view cases[] = {L"", L"a", L"Тамо — чат", std::wstring_view(L"nul\0inside", 10)};
    for (const auto text : cases) {
        const auto copy = CoString::copy_of(text);
        // Holds for the empty text too: its copy is a real buffer containing one NUL, unlike a
        // default CoString, which tests false.
        ASSERT_TRUE(copy);
        // The copy ends in a NUL after all of `text`; view() stops at the first.
        EXPECT_EQ(std::wstring_view(copy.get(), text.size()), text);
        // Reads one element past the text, so the copy needs room for size() + 1 characters: 11
        // for the text of 10, and 1 for the empty one.
        EXPECT_EQ(copy.get()[text.size()], L'\0');
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
