// Our WebView2 declarations (src/platform/win32/win32_webview2_abi.hpp)
// against Microsoft's published release header, Microsoft.Web.WebView2
// 1.0.3296.44 WebView2.h: every interface id, the vtable slot of every method
// the host calls, and the values of the enums it passes. The tables below are
// transcribed from that header (the ids from its `IID_... = {...}` lines, the
// slots by counting each interface's methods in its C vtable struct, from
// slot 3 after IUnknown's three), not from our declarations, so a wrong id, a
// method declared out of order, a missing placeholder or a wrong base
// interface fails here.
//
// Also the small COM helpers the host uses with them: ComPtr's reference
// counting and CoString's ownership.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <unknwn.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32::testing {
namespace {

using namespace wv2;

std::string text_of(const IID& iid) {
    wchar_t buffer[40] = {};
    StringFromGUID2(iid, buffer, 40);
    std::string text;
    for (const wchar_t* c = buffer; *c != L'\0'; ++c) text.push_back(static_cast<char>(*c));
    return text;
}

// --- Interface ids --------------------------------------------------------

struct IdCase {
    const char* interface_name;
    IID published;
    const IID* declared;
};

TEST(WebView2Abi, EveryInterfaceIdIsTheReleaseHeaders) {
    const IdCase cases[] = {
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}},
         &iid_of<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>()},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
         {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}},
         &iid_of<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>()},
        {"ICoreWebView2WebResourceRequestedEventHandler",
         {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}},
         &iid_of<ICoreWebView2WebResourceRequestedEventHandler>()},
        {"ICoreWebView2WebMessageReceivedEventHandler",
         {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}},
         &iid_of<ICoreWebView2WebMessageReceivedEventHandler>()},
        {"ICoreWebView2NavigationStartingEventHandler",
         {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}},
         &iid_of<ICoreWebView2NavigationStartingEventHandler>()},
        {"ICoreWebView2NavigationCompletedEventHandler",
         {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}},
         &iid_of<ICoreWebView2NavigationCompletedEventHandler>()},
        {"ICoreWebView2ProcessFailedEventHandler",
         {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}},
         &iid_of<ICoreWebView2ProcessFailedEventHandler>()},
        {"ICoreWebView2NewWindowRequestedEventHandler",
         {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}},
         &iid_of<ICoreWebView2NewWindowRequestedEventHandler>()},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
         {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}},
         &iid_of<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>()},
        {"ICoreWebView2ExecuteScriptCompletedHandler",
         {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}},
         &iid_of<ICoreWebView2ExecuteScriptCompletedHandler>()},
        {"ICoreWebView2ContentLoadingEventHandler",
         {0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}},
         &iid_of<ICoreWebView2ContentLoadingEventHandler>()},
        {"ICoreWebView2SourceChangedEventHandler",
         {0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}},
         &iid_of<ICoreWebView2SourceChangedEventHandler>()},
        {"ICoreWebView2EnvironmentOptions",
         {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}},
         &iid_of<ICoreWebView2EnvironmentOptions>()},
        {"ICoreWebView2EnvironmentOptions2",
         {0xff85c98a, 0x1ba7, 0x4a6b, {0x90, 0xc8, 0x2b, 0x75, 0x2c, 0x89, 0xe9, 0xe2}},
         &iid_of<ICoreWebView2EnvironmentOptions2>()},
        {"ICoreWebView2EnvironmentOptions3",
         {0x4a5c436e, 0xa9e3, 0x4a2e, {0x89, 0xc3, 0x91, 0x0d, 0x35, 0x13, 0xf5, 0xcc}},
         &iid_of<ICoreWebView2EnvironmentOptions3>()},
        {"ICoreWebView2EnvironmentOptions4",
         {0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e}},
         &iid_of<ICoreWebView2EnvironmentOptions4>()},
        {"ICoreWebView2EnvironmentOptions6",
         {0x57d29cc3, 0xc84f, 0x42a0, {0xb0, 0xe2, 0xef, 0xfb, 0xd5, 0xe1, 0x79, 0xde}},
         &iid_of<ICoreWebView2EnvironmentOptions6>()},
        {"ICoreWebView2Environment",
         {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}},
         &iid_of<ICoreWebView2Environment>()},
        {"ICoreWebView2Controller",
         {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}},
         &iid_of<ICoreWebView2Controller>()},
        {"ICoreWebView2Controller2",
         {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}},
         &iid_of<ICoreWebView2Controller2>()},
        {"ICoreWebView2",
         {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}},
         &iid_of<ICoreWebView2>()},
        {"ICoreWebView2Settings",
         {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}},
         &iid_of<ICoreWebView2Settings>()},
        {"ICoreWebView2Settings2",
         {0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}},
         &iid_of<ICoreWebView2Settings2>()},
        {"ICoreWebView2Settings3",
         {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}},
         &iid_of<ICoreWebView2Settings3>()},
        {"ICoreWebView2Settings4",
         {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}},
         &iid_of<ICoreWebView2Settings4>()},
        {"ICoreWebView2Settings5",
         {0x183e7052, 0x1d03, 0x43a0, {0xab, 0x99, 0x98, 0xe0, 0x43, 0xb6, 0x6b, 0x39}},
         &iid_of<ICoreWebView2Settings5>()},
        {"ICoreWebView2Settings6",
         {0x11cb3acd, 0x9bc8, 0x43b8, {0x83, 0xbf, 0xf4, 0x07, 0x53, 0x71, 0x4f, 0x87}},
         &iid_of<ICoreWebView2Settings6>()},
        {"ICoreWebView2Settings7",
         {0x488dc902, 0x35ef, 0x42d2, {0xbc, 0x7d, 0x94, 0xb6, 0x5c, 0x4b, 0xc4, 0x9c}},
         &iid_of<ICoreWebView2Settings7>()},
        {"ICoreWebView2Settings8",
         {0x9e6b0e8f, 0x86ad, 0x4e81, {0x81, 0x47, 0xa9, 0xb5, 0xed, 0xb6, 0x86, 0x50}},
         &iid_of<ICoreWebView2Settings8>()},
        {"ICoreWebView2Settings9",
         {0x0528a73b, 0xe92d, 0x49f4, {0x92, 0x7a, 0xe5, 0x47, 0xdd, 0xda, 0xa3, 0x7d}},
         &iid_of<ICoreWebView2Settings9>()},
        {"ICoreWebView2_22",
         {0xdb75dfc7, 0xa857, 0x4632, {0xa3, 0x98, 0x69, 0x69, 0xdd, 0xe2, 0x6c, 0x0a}},
         &iid_of<ICoreWebView2_22>()},
        {"ICoreWebView2PermissionRequestedEventHandler",
         {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}},
         &iid_of<ICoreWebView2PermissionRequestedEventHandler>()},
        {"ICoreWebView2PermissionRequestedEventArgs",
         {0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}},
         &iid_of<ICoreWebView2PermissionRequestedEventArgs>()},
        {"ICoreWebView2Deferral",
         {0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}},
         &iid_of<ICoreWebView2Deferral>()},
        {"ICoreWebView2HttpHeadersCollectionIterator",
         {0x0702fc30, 0xf43b, 0x47bb, {0xab, 0x52, 0xa4, 0x2c, 0xb5, 0x52, 0xad, 0x9f}},
         &iid_of<ICoreWebView2HttpHeadersCollectionIterator>()},
        {"ICoreWebView2HttpRequestHeaders",
         {0xe86cac0e, 0x5523, 0x465c, {0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60}},
         &iid_of<ICoreWebView2HttpRequestHeaders>()},
        {"ICoreWebView2HttpResponseHeaders",
         {0x03c5ff5a, 0x9b45, 0x4a88, {0x88, 0x1c, 0x89, 0xa9, 0xf3, 0x28, 0x61, 0x9c}},
         &iid_of<ICoreWebView2HttpResponseHeaders>()},
        {"ICoreWebView2WebResourceRequest",
         {0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}},
         &iid_of<ICoreWebView2WebResourceRequest>()},
        {"ICoreWebView2WebResourceResponse",
         {0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}},
         &iid_of<ICoreWebView2WebResourceResponse>()},
        {"ICoreWebView2WebResourceRequestedEventArgs",
         {0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}},
         &iid_of<ICoreWebView2WebResourceRequestedEventArgs>()},
        {"ICoreWebView2WebResourceRequestedEventArgs2",
         {0x9c562c24, 0xb219, 0x4d7f, {0x92, 0xf6, 0xb1, 0x87, 0xfb, 0xba, 0xdd, 0x56}},
         &iid_of<ICoreWebView2WebResourceRequestedEventArgs2>()},
        {"ICoreWebView2WebMessageReceivedEventArgs",
         {0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}},
         &iid_of<ICoreWebView2WebMessageReceivedEventArgs>()},
        {"ICoreWebView2NavigationStartingEventArgs",
         {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}},
         &iid_of<ICoreWebView2NavigationStartingEventArgs>()},
        {"ICoreWebView2NavigationCompletedEventArgs",
         {0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}},
         &iid_of<ICoreWebView2NavigationCompletedEventArgs>()},
        {"ICoreWebView2NavigationCompletedEventArgs2",
         {0xfdf8b738, 0xee1e, 0x4db2, {0xa3, 0x29, 0x8d, 0x7d, 0x7b, 0x74, 0xd7, 0x92}},
         &iid_of<ICoreWebView2NavigationCompletedEventArgs2>()},
        {"ICoreWebView2ProcessFailedEventArgs",
         {0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}},
         &iid_of<ICoreWebView2ProcessFailedEventArgs>()},
        {"ICoreWebView2NewWindowRequestedEventArgs",
         {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}},
         &iid_of<ICoreWebView2NewWindowRequestedEventArgs>()},
        {"ICoreWebView2WindowFeatures",
         {0x5eaf559f, 0xb46e, 0x4397, {0x88, 0x60, 0xe4, 0x22, 0xf2, 0x87, 0xff, 0x1e}},
         &iid_of<ICoreWebView2WindowFeatures>()},
        {"ICoreWebView2SourceChangedEventArgs",
         {0x31e0e545, 0x1dba, 0x4266, {0x89, 0x14, 0xf6, 0x38, 0x48, 0xa1, 0xf7, 0xd7}},
         &iid_of<ICoreWebView2SourceChangedEventArgs>()},
        {"ICoreWebView2ContentLoadingEventArgs",
         {0x0c8a1275, 0x9b6b, 0x4901, {0x87, 0xad, 0x70, 0xdf, 0x25, 0xba, 0xfa, 0x6e}},
         &iid_of<ICoreWebView2ContentLoadingEventArgs>()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsEqualGUID(*c.declared, c.published))
            << c.interface_name << ": declared " << text_of(*c.declared) << ", published " << text_of(c.published);
    }
}

// The text form is read at compile time: its fields land where the braced
// form (the one StringFromGUID2 writes back as text) has them.
TEST(WebView2Abi, InterfaceIdTextReadsLikeTheSystem) {
    const std::pair<IID, const char*> cases[] = {
        {iid_from_string("00000000-0000-0000-c000-000000000046"), "{00000000-0000-0000-C000-000000000046}"},
        {iid_from_string("0123abCD-4567-89ef-FEDC-ba9876543210"), "{0123ABCD-4567-89EF-FEDC-BA9876543210}"},
        {iid_from_string("ffffffff-ffff-ffff-ffff-ffffffffffff"), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    };
    for (const auto& [iid, text] : cases) EXPECT_EQ(text_of(iid), text);
    EXPECT_TRUE(IsEqualGUID(iid_of<IUnknown>(), IID_IUnknown));
}

// --- Vtable slots -----------------------------------------------------------
//
// How a slot is measured: a probe object whose first word (where GCC, like
// COM, keeps an object's vtable pointer) points at a table of functions, the
// one at index N returning N. Calling an interface method on the probe
// through a pointer of the interface's type makes the compiler load the
// method's slot from the table and call that entry, so the call returns the
// slot the declaration gave the method. An entry that takes only `this` can
// stand in for a method of any parameters because on x86-64 Windows the caller
// owns the stack and the argument registers (the build is x86-64 only).
// The probe's address reaches the call through a volatile, so the compiler
// cannot reason about what object it is.

static_assert(sizeof(void*) == 8, "the probe relies on the x86-64 calling convention");

using ProbeEntry = HRESULT(STDMETHODCALLTYPE*)(void*);

template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE answer_slot(void*) {
    return static_cast<HRESULT>(Slot);
}

template <std::size_t... Slots>
constexpr std::array<ProbeEntry, sizeof...(Slots)> probe_table(std::index_sequence<Slots...>) {
    return {&answer_slot<Slots>...};
}

// More entries than any declared interface has slots.
constexpr auto kProbeTable = probe_table(std::make_index_sequence<128>{});

struct Probe {
    const ProbeEntry* vtable = kProbeTable.data();
};

template <class Interface>
Interface* probe_as(Probe& probe) {
    void* volatile opaque = &probe;
    return static_cast<Interface*>(opaque);
}

struct SlotCase {
    const char* method;
    long slot;  // from the published header
    HRESULT (*call)(Probe&);
};

void expect_slots(const SlotCase* begin, const SlotCase* end) {
    for (const SlotCase* c = begin; c != end; ++c) {
        Probe probe;
        EXPECT_EQ(c->call(probe), c->slot) << c->method;
    }
}

template <std::size_t N>
void expect_slots(const SlotCase (&cases)[N]) {
    expect_slots(cases, cases + N);
}

TEST(WebView2Abi, IUnknownKeepsTheFirstThreeSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2::QueryInterface", 0,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->QueryInterface(IID_IUnknown, nullptr); }},
        {"ICoreWebView2::AddRef", 1, [](Probe& p) { return static_cast<HRESULT>(probe_as<ICoreWebView2>(p)->AddRef()); }},
        {"ICoreWebView2::Release", 2,
         [](Probe& p) { return static_cast<HRESULT>(probe_as<ICoreWebView2>(p)->Release()); }},
        {"ICoreWebView2Settings9::Release", 2,
         [](Probe& p) { return static_cast<HRESULT>(probe_as<ICoreWebView2Settings9>(p)->Release()); }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, HandlerSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(p)->Invoke(S_OK, nullptr);
         }},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(p)->Invoke(S_OK, nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2WebMessageReceivedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebMessageReceivedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2NavigationStartingEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationStartingEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2NavigationCompletedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationCompletedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2ProcessFailedEventHandler::Invoke", 3,
         [](Probe& p) { return probe_as<ICoreWebView2ProcessFailedEventHandler>(p)->Invoke(nullptr, nullptr); }},
        {"ICoreWebView2NewWindowRequestedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(p)->Invoke(S_OK,
                                                                                                          nullptr);
         }},
        {"ICoreWebView2ExecuteScriptCompletedHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2ExecuteScriptCompletedHandler>(p)->Invoke(S_OK, nullptr);
         }},
        {"ICoreWebView2ContentLoadingEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2ContentLoadingEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2SourceChangedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2SourceChangedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
        {"ICoreWebView2PermissionRequestedEventHandler::Invoke", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2PermissionRequestedEventHandler>(p)->Invoke(nullptr, nullptr);
         }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, EnvironmentOptionsSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2EnvironmentOptions::get_AdditionalBrowserArguments", 3,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions>(p)->get_AdditionalBrowserArguments(nullptr); }},
        {"ICoreWebView2EnvironmentOptions::put_AdditionalBrowserArguments", 4,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions>(p)->put_AdditionalBrowserArguments(nullptr); }},
        {"ICoreWebView2EnvironmentOptions::get_Language", 5,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions>(p)->get_Language(nullptr); }},
        {"ICoreWebView2EnvironmentOptions::put_Language", 6,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions>(p)->put_Language(nullptr); }},
        {"ICoreWebView2EnvironmentOptions::get_TargetCompatibleBrowserVersion", 7,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions>(p)->get_TargetCompatibleBrowserVersion(nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions::put_TargetCompatibleBrowserVersion", 8,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions>(p)->put_TargetCompatibleBrowserVersion(nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount", 9,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions>(p)->get_AllowSingleSignOnUsingOSPrimaryAccount(nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount", 10,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions>(p)->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE);
         }},
        {"ICoreWebView2EnvironmentOptions2::get_ExclusiveUserDataFolderAccess", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions2>(p)->get_ExclusiveUserDataFolderAccess(nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions2::put_ExclusiveUserDataFolderAccess", 4,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions2>(p)->put_ExclusiveUserDataFolderAccess(TRUE); }},
        {"ICoreWebView2EnvironmentOptions3::get_IsCustomCrashReportingEnabled", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions3>(p)->get_IsCustomCrashReportingEnabled(nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions3::put_IsCustomCrashReportingEnabled", 4,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions3>(p)->put_IsCustomCrashReportingEnabled(TRUE); }},
        {"ICoreWebView2EnvironmentOptions4::GetCustomSchemeRegistrations", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2EnvironmentOptions4>(p)->GetCustomSchemeRegistrations(nullptr, nullptr);
         }},
        {"ICoreWebView2EnvironmentOptions4::SetCustomSchemeRegistrations", 4,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions4>(p)->SetCustomSchemeRegistrations(0, nullptr); }},
        {"ICoreWebView2EnvironmentOptions6::get_AreBrowserExtensionsEnabled", 3,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions6>(p)->get_AreBrowserExtensionsEnabled(nullptr); }},
        {"ICoreWebView2EnvironmentOptions6::put_AreBrowserExtensionsEnabled", 4,
         [](Probe& p) { return probe_as<ICoreWebView2EnvironmentOptions6>(p)->put_AreBrowserExtensionsEnabled(FALSE); }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, EnvironmentAndControllerSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2Environment::CreateCoreWebView2Controller", 3,
         [](Probe& p) { return probe_as<ICoreWebView2Environment>(p)->CreateCoreWebView2Controller(nullptr, nullptr); }},
        {"ICoreWebView2Environment::CreateWebResourceResponse", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2Environment>(p)->CreateWebResourceResponse(nullptr, 200, L"OK", L"",
                                                                                      nullptr);
         }},
        {"ICoreWebView2Environment::get_BrowserVersionString", 5,
         [](Probe& p) { return probe_as<ICoreWebView2Environment>(p)->get_BrowserVersionString(nullptr); }},
        {"ICoreWebView2Controller::get_IsVisible", 3,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->get_IsVisible(nullptr); }},
        {"ICoreWebView2Controller::put_IsVisible", 4,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->put_IsVisible(TRUE); }},
        {"ICoreWebView2Controller::get_Bounds", 5,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->get_Bounds(nullptr); }},
        {"ICoreWebView2Controller::put_Bounds", 6,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->put_Bounds(RECT{0, 0, 640, 480}); }},
        {"ICoreWebView2Controller::get_ZoomFactor", 7,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->get_ZoomFactor(nullptr); }},
        {"ICoreWebView2Controller::put_ZoomFactor", 8,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->put_ZoomFactor(1.25); }},
        {"ICoreWebView2Controller::SetBoundsAndZoomFactor", 11,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->SetBoundsAndZoomFactor(RECT{0, 0, 1, 1}, 1.0); }},
        {"ICoreWebView2Controller::MoveFocus", 12,
         [](Probe& p) {
             return probe_as<ICoreWebView2Controller>(p)->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
         }},
        {"ICoreWebView2Controller::get_ParentWindow", 21,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->get_ParentWindow(nullptr); }},
        {"ICoreWebView2Controller::put_ParentWindow", 22,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->put_ParentWindow(nullptr); }},
        {"ICoreWebView2Controller::NotifyParentWindowPositionChanged", 23,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->NotifyParentWindowPositionChanged(); }},
        {"ICoreWebView2Controller::Close", 24, [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->Close(); }},
        {"ICoreWebView2Controller::get_CoreWebView2", 25,
         [](Probe& p) { return probe_as<ICoreWebView2Controller>(p)->get_CoreWebView2(nullptr); }},
        {"ICoreWebView2Controller2::put_IsVisible", 4,
         [](Probe& p) { return probe_as<ICoreWebView2Controller2>(p)->put_IsVisible(FALSE); }},
        {"ICoreWebView2Controller2::get_DefaultBackgroundColor", 26,
         [](Probe& p) { return probe_as<ICoreWebView2Controller2>(p)->get_DefaultBackgroundColor(nullptr); }},
        {"ICoreWebView2Controller2::put_DefaultBackgroundColor", 27,
         [](Probe& p) {
             return probe_as<ICoreWebView2Controller2>(p)->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 1, 2, 3});
         }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, WebViewSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2::get_Settings", 3,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->get_Settings(nullptr); }},
        {"ICoreWebView2::get_Source", 4,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->get_Source(nullptr); }},
        {"ICoreWebView2::Navigate", 5,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->Navigate(L"https://a/"); }},
        {"ICoreWebView2::NavigateToString", 6,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->NavigateToString(L"<p>"); }},
        {"ICoreWebView2::add_NavigationStarting", 7,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_NavigationStarting(nullptr, nullptr); }},
        {"ICoreWebView2::remove_NavigationStarting", 8,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_NavigationStarting({1}); }},
        {"ICoreWebView2::add_ContentLoading", 9,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_ContentLoading(nullptr, nullptr); }},
        {"ICoreWebView2::remove_ContentLoading", 10,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_ContentLoading({1}); }},
        {"ICoreWebView2::add_SourceChanged", 11,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_SourceChanged(nullptr, nullptr); }},
        {"ICoreWebView2::remove_SourceChanged", 12,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_SourceChanged({1}); }},
        {"ICoreWebView2::add_NavigationCompleted", 15,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_NavigationCompleted(nullptr, nullptr); }},
        {"ICoreWebView2::remove_NavigationCompleted", 16,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_NavigationCompleted({1}); }},
        {"ICoreWebView2::AddScriptToExecuteOnDocumentCreated", 27,
         [](Probe& p) {
             return probe_as<ICoreWebView2>(p)->AddScriptToExecuteOnDocumentCreated(L"1", nullptr);
         }},
        {"ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated", 28,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->RemoveScriptToExecuteOnDocumentCreated(L"id"); }},
        {"ICoreWebView2::ExecuteScript", 29,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->ExecuteScript(L"1", nullptr); }},
        {"ICoreWebView2::Reload", 31, [](Probe& p) { return probe_as<ICoreWebView2>(p)->Reload(); }},
        {"ICoreWebView2::PostWebMessageAsJson", 32,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->PostWebMessageAsJson(L"{}"); }},
        {"ICoreWebView2::PostWebMessageAsString", 33,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->PostWebMessageAsString(L"x"); }},
        {"ICoreWebView2::add_WebMessageReceived", 34,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_WebMessageReceived(nullptr, nullptr); }},
        {"ICoreWebView2::remove_WebMessageReceived", 35,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_WebMessageReceived({1}); }},
        {"ICoreWebView2::Stop", 43, [](Probe& p) { return probe_as<ICoreWebView2>(p)->Stop(); }},
        {"ICoreWebView2::add_NewWindowRequested", 44,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_NewWindowRequested(nullptr, nullptr); }},
        {"ICoreWebView2::remove_NewWindowRequested", 45,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_NewWindowRequested({1}); }},
        {"ICoreWebView2::add_PermissionRequested", 23,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_PermissionRequested(nullptr, nullptr); }},
        {"ICoreWebView2::remove_PermissionRequested", 24,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_PermissionRequested({1}); }},
        {"ICoreWebView2::add_ProcessFailed", 25,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_ProcessFailed(nullptr, nullptr); }},
        {"ICoreWebView2::remove_ProcessFailed", 26,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_ProcessFailed({1}); }},
        {"ICoreWebView2::add_WebResourceRequested", 55,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->add_WebResourceRequested(nullptr, nullptr); }},
        {"ICoreWebView2::remove_WebResourceRequested", 56,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_WebResourceRequested({1}); }},
        {"ICoreWebView2::AddWebResourceRequestedFilter", 57,
         [](Probe& p) {
             return probe_as<ICoreWebView2>(p)->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
         }},
        {"ICoreWebView2::RemoveWebResourceRequestedFilter", 58,
         [](Probe& p) {
             return probe_as<ICoreWebView2>(p)->RemoveWebResourceRequestedFilter(L"*",
                                                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
         }},
        // ICoreWebView2_2 ... ICoreWebView2_21 add 62 methods after slot 60.
        {"ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds", 123,
         [](Probe& p) {
             return probe_as<ICoreWebView2_22>(p)->AddWebResourceRequestedFilterWithRequestSourceKinds(
                 L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                 COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
         }},
        {"ICoreWebView2_22::RemoveWebResourceRequestedFilterWithRequestSourceKinds", 124,
         [](Probe& p) {
             return probe_as<ICoreWebView2_22>(p)->RemoveWebResourceRequestedFilterWithRequestSourceKinds(
                 L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                 COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
         }},
        {"ICoreWebView2_22::AddWebResourceRequestedFilter", 57,
         [](Probe& p) {
             return probe_as<ICoreWebView2_22>(p)->AddWebResourceRequestedFilter(
                 L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
         }},
        // The last slot of the interface: nothing declared after it may shift.
        {"ICoreWebView2::remove_WindowCloseRequested", 60,
         [](Probe& p) { return probe_as<ICoreWebView2>(p)->remove_WindowCloseRequested({1}); }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, SettingsSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2Settings::get_IsScriptEnabled", 3,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_IsScriptEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_IsScriptEnabled", 4,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_IsScriptEnabled(TRUE); }},
        {"ICoreWebView2Settings::get_IsWebMessageEnabled", 5,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_IsWebMessageEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_IsWebMessageEnabled", 6,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_IsWebMessageEnabled(TRUE); }},
        {"ICoreWebView2Settings::get_AreDefaultScriptDialogsEnabled", 7,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_AreDefaultScriptDialogsEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled", 8,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_AreDefaultScriptDialogsEnabled(TRUE); }},
        {"ICoreWebView2Settings::get_IsStatusBarEnabled", 9,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_IsStatusBarEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_IsStatusBarEnabled", 10,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_IsStatusBarEnabled(FALSE); }},
        {"ICoreWebView2Settings::get_AreDevToolsEnabled", 11,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_AreDevToolsEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_AreDevToolsEnabled", 12,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_AreDevToolsEnabled(FALSE); }},
        {"ICoreWebView2Settings::get_AreDefaultContextMenusEnabled", 13,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_AreDefaultContextMenusEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_AreDefaultContextMenusEnabled", 14,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_AreDefaultContextMenusEnabled(FALSE); }},
        {"ICoreWebView2Settings::get_AreHostObjectsAllowed", 15,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_AreHostObjectsAllowed(nullptr); }},
        {"ICoreWebView2Settings::put_AreHostObjectsAllowed", 16,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_AreHostObjectsAllowed(FALSE); }},
        {"ICoreWebView2Settings::get_IsZoomControlEnabled", 17,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_IsZoomControlEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_IsZoomControlEnabled", 18,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_IsZoomControlEnabled(FALSE); }},
        {"ICoreWebView2Settings::get_IsBuiltInErrorPageEnabled", 19,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->get_IsBuiltInErrorPageEnabled(nullptr); }},
        {"ICoreWebView2Settings::put_IsBuiltInErrorPageEnabled", 20,
         [](Probe& p) { return probe_as<ICoreWebView2Settings>(p)->put_IsBuiltInErrorPageEnabled(FALSE); }},
        {"ICoreWebView2Settings2::get_UserAgent", 21,
         [](Probe& p) { return probe_as<ICoreWebView2Settings2>(p)->get_UserAgent(nullptr); }},
        {"ICoreWebView2Settings2::put_UserAgent", 22,
         [](Probe& p) { return probe_as<ICoreWebView2Settings2>(p)->put_UserAgent(L"agent"); }},
        {"ICoreWebView2Settings3::get_AreBrowserAcceleratorKeysEnabled", 23,
         [](Probe& p) { return probe_as<ICoreWebView2Settings3>(p)->get_AreBrowserAcceleratorKeysEnabled(nullptr); }},
        {"ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled", 24,
         [](Probe& p) { return probe_as<ICoreWebView2Settings3>(p)->put_AreBrowserAcceleratorKeysEnabled(FALSE); }},
        {"ICoreWebView2Settings4::get_IsPasswordAutosaveEnabled", 25,
         [](Probe& p) { return probe_as<ICoreWebView2Settings4>(p)->get_IsPasswordAutosaveEnabled(nullptr); }},
        {"ICoreWebView2Settings4::put_IsPasswordAutosaveEnabled", 26,
         [](Probe& p) { return probe_as<ICoreWebView2Settings4>(p)->put_IsPasswordAutosaveEnabled(FALSE); }},
        {"ICoreWebView2Settings4::get_IsGeneralAutofillEnabled", 27,
         [](Probe& p) { return probe_as<ICoreWebView2Settings4>(p)->get_IsGeneralAutofillEnabled(nullptr); }},
        {"ICoreWebView2Settings4::put_IsGeneralAutofillEnabled", 28,
         [](Probe& p) { return probe_as<ICoreWebView2Settings4>(p)->put_IsGeneralAutofillEnabled(FALSE); }},
        {"ICoreWebView2Settings5::get_IsPinchZoomEnabled", 29,
         [](Probe& p) { return probe_as<ICoreWebView2Settings5>(p)->get_IsPinchZoomEnabled(nullptr); }},
        {"ICoreWebView2Settings5::put_IsPinchZoomEnabled", 30,
         [](Probe& p) { return probe_as<ICoreWebView2Settings5>(p)->put_IsPinchZoomEnabled(FALSE); }},
        {"ICoreWebView2Settings6::get_IsSwipeNavigationEnabled", 31,
         [](Probe& p) { return probe_as<ICoreWebView2Settings6>(p)->get_IsSwipeNavigationEnabled(nullptr); }},
        {"ICoreWebView2Settings6::put_IsSwipeNavigationEnabled", 32,
         [](Probe& p) { return probe_as<ICoreWebView2Settings6>(p)->put_IsSwipeNavigationEnabled(FALSE); }},
        {"ICoreWebView2Settings7::get_HiddenPdfToolbarItems", 33,
         [](Probe& p) { return probe_as<ICoreWebView2Settings7>(p)->get_HiddenPdfToolbarItems(nullptr); }},
        {"ICoreWebView2Settings7::put_HiddenPdfToolbarItems", 34,
         [](Probe& p) {
             return probe_as<ICoreWebView2Settings7>(p)->put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE);
         }},
        {"ICoreWebView2Settings8::get_IsReputationCheckingRequired", 35,
         [](Probe& p) { return probe_as<ICoreWebView2Settings8>(p)->get_IsReputationCheckingRequired(nullptr); }},
        {"ICoreWebView2Settings8::put_IsReputationCheckingRequired", 36,
         [](Probe& p) { return probe_as<ICoreWebView2Settings8>(p)->put_IsReputationCheckingRequired(TRUE); }},
        {"ICoreWebView2Settings9::get_IsNonClientRegionSupportEnabled", 37,
         [](Probe& p) { return probe_as<ICoreWebView2Settings9>(p)->get_IsNonClientRegionSupportEnabled(nullptr); }},
        {"ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled", 38,
         [](Probe& p) { return probe_as<ICoreWebView2Settings9>(p)->put_IsNonClientRegionSupportEnabled(TRUE); }},
        // The newest interface reaches the oldest methods where they were.
        {"ICoreWebView2Settings9::put_IsScriptEnabled", 4,
         [](Probe& p) { return probe_as<ICoreWebView2Settings9>(p)->put_IsScriptEnabled(TRUE); }},
        {"ICoreWebView2Settings9::put_UserAgent", 22,
         [](Probe& p) { return probe_as<ICoreWebView2Settings9>(p)->put_UserAgent(L"agent"); }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, RequestResponseAndHeaderSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2WebResourceRequest::get_Uri", 3,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->get_Uri(nullptr); }},
        {"ICoreWebView2WebResourceRequest::put_Uri", 4,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->put_Uri(L"https://a/"); }},
        {"ICoreWebView2WebResourceRequest::get_Method", 5,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->get_Method(nullptr); }},
        {"ICoreWebView2WebResourceRequest::put_Method", 6,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->put_Method(L"GET"); }},
        {"ICoreWebView2WebResourceRequest::get_Content", 7,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->get_Content(nullptr); }},
        {"ICoreWebView2WebResourceRequest::put_Content", 8,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->put_Content(nullptr); }},
        {"ICoreWebView2WebResourceRequest::get_Headers", 9,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceRequest>(p)->get_Headers(nullptr); }},
        {"ICoreWebView2HttpRequestHeaders::GetHeader", 3,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->GetHeader(L"Origin", nullptr); }},
        {"ICoreWebView2HttpRequestHeaders::GetHeaders", 4,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->GetHeaders(L"Origin", nullptr); }},
        {"ICoreWebView2HttpRequestHeaders::Contains", 5,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->Contains(L"Origin", nullptr); }},
        {"ICoreWebView2HttpRequestHeaders::SetHeader", 6,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->SetHeader(L"A", L"b"); }},
        {"ICoreWebView2HttpRequestHeaders::RemoveHeader", 7,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->RemoveHeader(L"A"); }},
        {"ICoreWebView2HttpRequestHeaders::GetIterator", 8,
         [](Probe& p) { return probe_as<ICoreWebView2HttpRequestHeaders>(p)->GetIterator(nullptr); }},
        {"ICoreWebView2HttpHeadersCollectionIterator::GetCurrentHeader", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2HttpHeadersCollectionIterator>(p)->GetCurrentHeader(nullptr, nullptr);
         }},
        {"ICoreWebView2HttpHeadersCollectionIterator::get_HasCurrentHeader", 4,
         [](Probe& p) { return probe_as<ICoreWebView2HttpHeadersCollectionIterator>(p)->get_HasCurrentHeader(nullptr); }},
        {"ICoreWebView2HttpHeadersCollectionIterator::MoveNext", 5,
         [](Probe& p) { return probe_as<ICoreWebView2HttpHeadersCollectionIterator>(p)->MoveNext(nullptr); }},
        {"ICoreWebView2WebResourceResponse::get_Content", 3,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->get_Content(nullptr); }},
        {"ICoreWebView2WebResourceResponse::put_Content", 4,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->put_Content(nullptr); }},
        {"ICoreWebView2WebResourceResponse::get_Headers", 5,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->get_Headers(nullptr); }},
        {"ICoreWebView2WebResourceResponse::get_StatusCode", 6,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->get_StatusCode(nullptr); }},
        {"ICoreWebView2WebResourceResponse::put_StatusCode", 7,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->put_StatusCode(404); }},
        {"ICoreWebView2WebResourceResponse::get_ReasonPhrase", 8,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->get_ReasonPhrase(nullptr); }},
        {"ICoreWebView2WebResourceResponse::put_ReasonPhrase", 9,
         [](Probe& p) { return probe_as<ICoreWebView2WebResourceResponse>(p)->put_ReasonPhrase(L"Not Found"); }},
        {"ICoreWebView2HttpResponseHeaders::AppendHeader", 3,
         [](Probe& p) { return probe_as<ICoreWebView2HttpResponseHeaders>(p)->AppendHeader(L"A", L"b"); }},
        {"ICoreWebView2HttpResponseHeaders::Contains", 4,
         [](Probe& p) { return probe_as<ICoreWebView2HttpResponseHeaders>(p)->Contains(L"A", nullptr); }},
        {"ICoreWebView2HttpResponseHeaders::GetHeader", 5,
         [](Probe& p) { return probe_as<ICoreWebView2HttpResponseHeaders>(p)->GetHeader(L"A", nullptr); }},
        {"ICoreWebView2HttpResponseHeaders::GetHeaders", 6,
         [](Probe& p) { return probe_as<ICoreWebView2HttpResponseHeaders>(p)->GetHeaders(L"A", nullptr); }},
        {"ICoreWebView2HttpResponseHeaders::GetIterator", 7,
         [](Probe& p) { return probe_as<ICoreWebView2HttpResponseHeaders>(p)->GetIterator(nullptr); }},
        {"ICoreWebView2Deferral::Complete", 3, [](Probe& p) { return probe_as<ICoreWebView2Deferral>(p)->Complete(); }},
    };
    expect_slots(cases);
}

TEST(WebView2Abi, EventArgumentSlots) {
    const SlotCase cases[] = {
        {"ICoreWebView2PermissionRequestedEventArgs::get_Uri", 3,
         [](Probe& p) { return probe_as<ICoreWebView2PermissionRequestedEventArgs>(p)->get_Uri(nullptr); }},
        {"ICoreWebView2PermissionRequestedEventArgs::get_PermissionKind", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2PermissionRequestedEventArgs>(p)->get_PermissionKind(nullptr);
         }},
        {"ICoreWebView2PermissionRequestedEventArgs::put_State", 7,
         [](Probe& p) {
             return probe_as<ICoreWebView2PermissionRequestedEventArgs>(p)->put_State(
                 COREWEBVIEW2_PERMISSION_STATE_ALLOW);
         }},
        {"ICoreWebView2PermissionRequestedEventArgs::GetDeferral", 8,
         [](Probe& p) {
             return probe_as<ICoreWebView2PermissionRequestedEventArgs>(p)->GetDeferral(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_Request", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs>(p)->get_Request(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_Response", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs>(p)->get_Response(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs::put_Response", 5,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs>(p)->put_Response(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs::GetDeferral", 6,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs>(p)->GetDeferral(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs::get_ResourceContext", 7,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs>(p)->get_ResourceContext(nullptr);
         }},
        {"ICoreWebView2WebResourceRequestedEventArgs2::get_RequestedSourceKind", 8,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebResourceRequestedEventArgs2>(p)->get_RequestedSourceKind(nullptr);
         }},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_Source", 3,
         [](Probe& p) { return probe_as<ICoreWebView2WebMessageReceivedEventArgs>(p)->get_Source(nullptr); }},
        {"ICoreWebView2WebMessageReceivedEventArgs::get_WebMessageAsJson", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebMessageReceivedEventArgs>(p)->get_WebMessageAsJson(nullptr);
         }},
        {"ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString", 5,
         [](Probe& p) {
             return probe_as<ICoreWebView2WebMessageReceivedEventArgs>(p)->TryGetWebMessageAsString(nullptr);
         }},
        {"ICoreWebView2NavigationStartingEventArgs::get_Uri", 3,
         [](Probe& p) { return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_Uri(nullptr); }},
        {"ICoreWebView2NavigationStartingEventArgs::get_IsUserInitiated", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_IsUserInitiated(nullptr);
         }},
        {"ICoreWebView2NavigationStartingEventArgs::get_IsRedirected", 5,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_IsRedirected(nullptr);
         }},
        {"ICoreWebView2NavigationStartingEventArgs::get_RequestHeaders", 6,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_RequestHeaders(nullptr);
         }},
        {"ICoreWebView2NavigationStartingEventArgs::get_Cancel", 7,
         [](Probe& p) { return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_Cancel(nullptr); }},
        {"ICoreWebView2NavigationStartingEventArgs::put_Cancel", 8,
         [](Probe& p) { return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->put_Cancel(TRUE); }},
        {"ICoreWebView2NavigationStartingEventArgs::get_NavigationId", 9,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationStartingEventArgs>(p)->get_NavigationId(nullptr);
         }},
        {"ICoreWebView2NavigationCompletedEventArgs::get_IsSuccess", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationCompletedEventArgs>(p)->get_IsSuccess(nullptr);
         }},
        {"ICoreWebView2NavigationCompletedEventArgs::get_WebErrorStatus", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationCompletedEventArgs>(p)->get_WebErrorStatus(nullptr);
         }},
        {"ICoreWebView2NavigationCompletedEventArgs::get_NavigationId", 5,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationCompletedEventArgs>(p)->get_NavigationId(nullptr);
         }},
        {"ICoreWebView2NavigationCompletedEventArgs2::get_HttpStatusCode", 6,
         [](Probe& p) {
             return probe_as<ICoreWebView2NavigationCompletedEventArgs2>(p)->get_HttpStatusCode(nullptr);
         }},
        {"ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2ProcessFailedEventArgs>(p)->get_ProcessFailedKind(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::get_Uri", 3,
         [](Probe& p) { return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->get_Uri(nullptr); }},
        {"ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->put_NewWindow(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::get_NewWindow", 5,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->get_NewWindow(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::put_Handled", 6,
         [](Probe& p) { return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->put_Handled(TRUE); }},
        {"ICoreWebView2NewWindowRequestedEventArgs::get_Handled", 7,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->get_Handled(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::get_IsUserInitiated", 8,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->get_IsUserInitiated(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::GetDeferral", 9,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->GetDeferral(nullptr);
         }},
        {"ICoreWebView2NewWindowRequestedEventArgs::get_WindowFeatures", 10,
         [](Probe& p) {
             return probe_as<ICoreWebView2NewWindowRequestedEventArgs>(p)->get_WindowFeatures(nullptr);
         }},
        {"ICoreWebView2WindowFeatures::get_HasPosition", 3,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_HasPosition(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_HasSize", 4,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_HasSize(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_Left", 5,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_Left(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_Top", 6,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_Top(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_Height", 7,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_Height(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_Width", 8,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_Width(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_ShouldDisplayMenuBar", 9,
         [](Probe& p) {
             return probe_as<ICoreWebView2WindowFeatures>(p)->get_ShouldDisplayMenuBar(nullptr);
         }},
        {"ICoreWebView2WindowFeatures::get_ShouldDisplayStatus", 10,
         [](Probe& p) { return probe_as<ICoreWebView2WindowFeatures>(p)->get_ShouldDisplayStatus(nullptr); }},
        {"ICoreWebView2WindowFeatures::get_ShouldDisplayToolbar", 11,
         [](Probe& p) {
             return probe_as<ICoreWebView2WindowFeatures>(p)->get_ShouldDisplayToolbar(nullptr);
         }},
        {"ICoreWebView2WindowFeatures::get_ShouldDisplayScrollBars", 12,
         [](Probe& p) {
             return probe_as<ICoreWebView2WindowFeatures>(p)->get_ShouldDisplayScrollBars(nullptr);
         }},
        {"ICoreWebView2SourceChangedEventArgs::get_IsNewDocument", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2SourceChangedEventArgs>(p)->get_IsNewDocument(nullptr);
         }},
        {"ICoreWebView2ContentLoadingEventArgs::get_IsErrorPage", 3,
         [](Probe& p) {
             return probe_as<ICoreWebView2ContentLoadingEventArgs>(p)->get_IsErrorPage(nullptr);
         }},
        {"ICoreWebView2ContentLoadingEventArgs::get_NavigationId", 4,
         [](Probe& p) {
             return probe_as<ICoreWebView2ContentLoadingEventArgs>(p)->get_NavigationId(nullptr);
         }},
    };
    expect_slots(cases);
}

// --- Shapes and values --------------------------------------------------------

// Every interface is one vtable pointer and nothing else, derives from
// IUnknown, and has no virtual destructor (which would take slots).
template <class... Interfaces>
constexpr bool all_plain_interfaces =
    ((sizeof(Interfaces) == sizeof(void*) && std::is_abstract_v<Interfaces> &&
      std::is_base_of_v<IUnknown, Interfaces> && !std::has_virtual_destructor_v<Interfaces>) &&
     ...);
static_assert(
    all_plain_interfaces<
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2WebMessageReceivedEventHandler,
        ICoreWebView2NavigationStartingEventHandler, ICoreWebView2NavigationCompletedEventHandler,
        ICoreWebView2NewWindowRequestedEventHandler,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        ICoreWebView2ExecuteScriptCompletedHandler, ICoreWebView2ContentLoadingEventHandler,
        ICoreWebView2SourceChangedEventHandler, ICoreWebView2EnvironmentOptions,
        ICoreWebView2EnvironmentOptions2, ICoreWebView2EnvironmentOptions3, ICoreWebView2EnvironmentOptions4,
        ICoreWebView2EnvironmentOptions6, ICoreWebView2Environment, ICoreWebView2Controller,
        ICoreWebView2Controller2, ICoreWebView2, ICoreWebView2Settings, ICoreWebView2Settings2,
        ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5, ICoreWebView2Settings6,
        ICoreWebView2Settings7, ICoreWebView2Settings8, ICoreWebView2Settings9, ICoreWebView2Deferral,
        ICoreWebView2HttpHeadersCollectionIterator, ICoreWebView2HttpRequestHeaders,
        ICoreWebView2HttpResponseHeaders, ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceResponse,
        ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs2,
        ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2NavigationStartingEventArgs,
        ICoreWebView2NavigationCompletedEventArgs, ICoreWebView2NewWindowRequestedEventArgs,
        ICoreWebView2WindowFeatures, ICoreWebView2SourceChangedEventArgs,
        ICoreWebView2ContentLoadingEventArgs, ICoreWebView2_22, ICoreWebView2PermissionRequestedEventHandler,
        ICoreWebView2PermissionRequestedEventArgs>);

// Passed by value across the boundary: sizes and field order as published.
static_assert(sizeof(EventRegistrationToken) == 8);
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4 && offsetof(COREWEBVIEW2_COLOR, A) == 0 &&
              offsetof(COREWEBVIEW2_COLOR, R) == 1 && offsetof(COREWEBVIEW2_COLOR, G) == 2 &&
              offsetof(COREWEBVIEW2_COLOR, B) == 3);
static_assert(sizeof(COREWEBVIEW2_WEB_RESOURCE_CONTEXT) == 4 && sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4 &&
              sizeof(COREWEBVIEW2_WEB_ERROR_STATUS) == 4 &&
              sizeof(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS) == 4 &&
              sizeof(COREWEBVIEW2_PDF_TOOLBAR_ITEMS) == 4 && sizeof(COREWEBVIEW2_PERMISSION_KIND) == 4 &&
              sizeof(COREWEBVIEW2_PERMISSION_STATE) == 4);

TEST(WebView2Abi, EnumValuesAreTheReleaseHeaders) {
    struct Case {
        const char* name;
        std::int64_t declared;
        std::int64_t published;
    };
    const Case cases[] = {
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, 0},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, 1},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, 2},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, 3},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA, 4},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT, 5},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, 6},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST",
         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST, 7},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, 8},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK, 9},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE,
         10},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET, 11},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST, 12},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE",
         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE, 13},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING, 14},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT",
         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT, 15},
        {"COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER, 16},
        {"COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC", COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC, 0},
        {"COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT", COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT, 1},
        {"COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS", COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS, 2},
        {"COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE",
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE, 0},
        {"COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT",
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, 0x1},
        {"COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER",
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER, 0x2},
        {"COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER",
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER, 0x4},
        {"COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL",
         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL, 0xffffffff},
        {"COREWEBVIEW2_PERMISSION_KIND_MICROPHONE", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, 1},
        {"COREWEBVIEW2_PERMISSION_KIND_CAMERA", COREWEBVIEW2_PERMISSION_KIND_CAMERA, 2},
        {"COREWEBVIEW2_PERMISSION_STATE_DEFAULT", COREWEBVIEW2_PERMISSION_STATE_DEFAULT, 0},
        {"COREWEBVIEW2_PERMISSION_STATE_ALLOW", COREWEBVIEW2_PERMISSION_STATE_ALLOW, 1},
        {"COREWEBVIEW2_PERMISSION_STATE_DENY", COREWEBVIEW2_PERMISSION_STATE_DENY, 2},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT",
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT, 1},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED",
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 2},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS",
         COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, 3},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED",
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, 4},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID",
         COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, 5},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE,
         6},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 7},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE",
         COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE, 8},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED,
         9},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET,
         10},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 11},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 12},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED",
         COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 13},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED,
         14},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, 15},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR,
         16},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED",
         COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED, 17},
        {"COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED",
         COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, 18},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_NONE, 0},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE, 0x1},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT, 0x2},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS, 0x4},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_IN, 0x8},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ZOOM_OUT, 0x10},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_ROTATE, 0x20},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FIT_PAGE, 0x40},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_LAYOUT, 0x80},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_BOOKMARKS, 0x100},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PAGE_SELECTOR, 0x200},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SEARCH, 0x400},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN, 0x800},
        {"COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS", COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS,
         0x1000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.declared, c.published) << c.name;
}

// --- ComPtr and CoString ------------------------------------------------------

// A deferral that counts its references and answers for IUnknown and itself.
class CountedDeferral final : public ICoreWebView2Deferral {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, iid_of<ICoreWebView2Deferral>())) {
            AddRef();
            *object = static_cast<ICoreWebView2Deferral*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Complete() override {
        ++completions;
        return S_OK;
    }

    ULONG references = 1;  // the test's own
    int completions = 0;
};

TEST(ComPtr, HoldsExactlyTheReferencesItTakes) {
    CountedDeferral deferral;
    {
        auto adopted = ComPtr<ICoreWebView2Deferral>::adopt(&deferral);
        deferral.AddRef();  // the reference `adopted` took over
        EXPECT_EQ(deferral.references, 2u);
        {
            const auto copy = adopted;
            EXPECT_EQ(deferral.references, 3u);
            auto moved = std::move(adopted);
            EXPECT_EQ(deferral.references, 3u);
            EXPECT_FALSE(adopted);
            EXPECT_EQ(moved.get(), &deferral);
            moved->Complete();
        }
        EXPECT_EQ(deferral.references, 1u);
        const auto shared = ComPtr<ICoreWebView2Deferral>::share(&deferral);
        EXPECT_EQ(deferral.references, 2u);
    }
    EXPECT_EQ(deferral.references, 1u);
    EXPECT_EQ(deferral.completions, 1);
}

TEST(ComPtr, PutReleasesWhatWasHeldBeforeTheOutParameterFillsIt) {
    CountedDeferral first;
    CountedDeferral second;
    auto held = ComPtr<ICoreWebView2Deferral>::share(&first);
    EXPECT_EQ(first.references, 2u);
    ICoreWebView2Deferral** slot = held.put();
    EXPECT_EQ(first.references, 1u);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    second.AddRef();  // an out parameter hands over a reference
    *slot = &second;
    EXPECT_EQ(held.get(), &second);
    held.reset();
    EXPECT_EQ(second.references, 1u);
}

TEST(ComPtr, DetachHandsTheReferenceOver) {
    CountedDeferral deferral;
    auto held = ComPtr<ICoreWebView2Deferral>::share(&deferral);
    ICoreWebView2Deferral* raw = held.detach();
    EXPECT_FALSE(held);
    held.reset();
    EXPECT_EQ(deferral.references, 2u);
    raw->Release();
}

TEST(ComPtr, QueryGivesTheInterfaceOrNothing) {
    CountedDeferral deferral;
    const auto held = ComPtr<ICoreWebView2Deferral>::share(&deferral);
    {
        const auto unknown = held.query<IUnknown>();
        EXPECT_TRUE(unknown);
        EXPECT_EQ(deferral.references, 3u);
        const auto settings = held.query<ICoreWebView2Settings9>();
        EXPECT_FALSE(settings);
        EXPECT_EQ(deferral.references, 3u);
    }
    EXPECT_EQ(deferral.references, 2u);
    EXPECT_FALSE(ComPtr<ICoreWebView2Deferral>().query<IUnknown>());
}

TEST(CoString, OwnsWhatAnOutParameterHandsOver) {
    CoString text;
    EXPECT_FALSE(text);
    EXPECT_TRUE(text.view().empty());
    const auto source = CoString::copy_of(L"https://chat.example/");
    ASSERT_TRUE(source);
    // What a COM getter does with its LPWSTR* parameter.
    *text.put() = CoString::copy_of(source.view()).release();
    EXPECT_EQ(text.view(), L"https://chat.example/");
    EXPECT_NE(text.get(), source.get());

    CoString moved = std::move(text);
    EXPECT_FALSE(text);
    EXPECT_EQ(moved.view(), L"https://chat.example/");

    LPWSTR handed = moved.release();
    EXPECT_FALSE(moved);
    ASSERT_NE(handed, nullptr);
    CoTaskMemFree(handed);
}

TEST(CoString, CopiesKeepEveryCharacter) {
    const std::wstring_view cases[] = {L"", L"a", L"Тамо — чат", std::wstring_view(L"nul\0inside", 10)};
    for (const auto text : cases) {
        const auto copy = CoString::copy_of(text);
        ASSERT_TRUE(copy);
        // The copy ends in a NUL after all of `text`; view() stops at the first.
        EXPECT_EQ(std::wstring_view(copy.get(), text.size()), text);
        EXPECT_EQ(copy.get()[text.size()], L'\0');
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
