// Our WinRT declarations (win32_winrt_abi.hpp) against the published Windows
// SDK headers. A wrong IID makes QueryInterface and RoGetActivationFactory
// fail; a wrong vtable order calls another method than the one named, with
// wrong arguments. Neither shows without the system's classes, so both are
// pinned here.
//
// The expected values are transcribed by hand from the Windows 8.1 SDK's
// Include/winrt headers (the same interfaces and order in every later SDK):
//   inspectable.h                IInspectable
//   windows.data.xml.dom.h       IXmlDocument, IXmlDocumentIO
//   windows.ui.notifications.h   IToastNotification, IToastNotifier,
//                                IToastNotificationManagerStatics,
//                                IToastNotificationFactory
// IIDs as written in their MIDL_INTERFACE("...") lines; a slot is the
// method's position in the C-style ...Vtbl struct of the same header
// (QueryInterface is 0).
#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <inspectable.h>

#include "platform/win32/win32_winrt_abi.hpp"

namespace tamo::platform::win32::winrt_abi {
namespace {

std::string text_of(const GUID& g) {
    char out[40];
    std::snprintf(out, sizeof(out), "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct IidCase {
    const char* interface_name;
    const char* sdk_iid;  // as the SDK header writes it
    IID declared;
};

const IidCase kIids[] = {
    {"IInspectable", "AF86E2E0-B12D-4C6A-9C5A-D7AA65101E90", IInspectable::iid},
    {"IXmlDocument", "F7F3A506-1E87-42D6-BCFB-B8C809FA5494", IXmlDocument::iid},
    {"IXmlDocumentIO", "6CD0E74E-EE65-4489-9EBF-CA43E87BA637", IXmlDocumentIO::iid},
    {"IToastNotification", "997E2675-059E-4E60-8B06-1760917C8B80", IToastNotification::iid},
    {"IToastNotifier", "75927B93-03F3-41EC-91D3-6E5BAC1B38E7", IToastNotifier::iid},
    {"IToastNotificationManagerStatics", "50AC103F-D235-4598-BBEF-98FE4D1A3AD4",
     IToastNotificationManagerStatics::iid},
    {"IToastNotificationFactory", "04124B20-82C6-4229-B109-FD9ED4662B53", IToastNotificationFactory::iid},
};

TEST(WinrtAbi, EachIidIsTheSdkOne) {
    for (const auto& c : kIids) {
        EXPECT_EQ(text_of(c.declared), upper(c.sdk_iid)) << c.interface_name;
    }
}

// mingw-w64 ships inspectable.h too: the one IID both declare agrees.
TEST(WinrtAbi, IInspectableIidAgreesWithMingw) {
    EXPECT_EQ(text_of(IInspectable::iid), text_of(__uuidof(::IInspectable)));
}

// ---- Slots -----------------------------------------------------------------
//
// How a slot is measured: a probe object whose first word points at a
// hand-made vtable of 16 thunks, thunk i recording i. The test casts the
// probe to one of our interfaces and calls a method by name; the compiler
// emits a call through the slot our declaration gives that method, and the
// thunk there reports which one it was. The expected slot comes from the
// table below, written from the SDK, never from our declarations, so a
// method declared out of order (or an interface deriving from IUnknown
// instead of IInspectable) calls a thunk with another number and fails.
//
// Every thunk takes the object and two pointer-sized arguments. On x64 the
// first four integer or pointer arguments travel in registers whatever the
// callee's prototype, and every method called here takes at most two
// pointer-sized arguments after `this`, so any of them can land on any thunk.

struct SlotProbe;
using Thunk = HRESULT(STDMETHODCALLTYPE*)(SlotProbe* self, void*, void*);

struct SlotProbe {
    const Thunk* vtable;  // first, where a COM object keeps its vtable pointer
    int called = -1;
};

template <int I>
HRESULT STDMETHODCALLTYPE record_slot(SlotProbe* self, void*, void*) {
    self->called = I;
    return S_OK;
}

template <int... I>
constexpr std::array<Thunk, sizeof...(I)> make_thunks(std::integer_sequence<int, I...>) {
    return {&record_slot<I>...};
}

constexpr auto kThunks = make_thunks(std::make_integer_sequence<int, 16>{});

// Which slot a call through interface T lands in.
template <class T>
int slot_of(const std::function<void(T*)>& call) {
    SlotProbe probe{kThunks.data()};
    call(reinterpret_cast<T*>(&probe));
    return probe.called;
}

struct SlotCase {
    const char* method;
    int sdk_slot;
    std::function<int()> measure;
};

template <class T>
std::function<int()> via(std::function<void(T*)> call) {
    return [call = std::move(call)] { return slot_of<T>(call); };
}

TEST(WinrtAbi, EachMethodCalledIsInItsSdkSlot) {
    const SlotCase cases[] = {
        // IUnknown's three, then IInspectable's three, in every interface.
        {"IInspectable::QueryInterface", 0, via<IInspectable>([](IInspectable* p) {
             void* out = nullptr;
             (void)p->QueryInterface(IInspectable::iid, &out);
         })},
        {"IInspectable::AddRef", 1, via<IInspectable>([](IInspectable* p) { (void)p->AddRef(); })},
        {"IInspectable::Release", 2, via<IInspectable>([](IInspectable* p) { (void)p->Release(); })},
        {"IInspectable::GetIids", 3,
         via<IInspectable>([](IInspectable* p) { (void)p->GetIids(nullptr, nullptr); })},
        {"IInspectable::GetRuntimeClassName", 4,
         via<IInspectable>([](IInspectable* p) { (void)p->GetRuntimeClassName(nullptr); })},
        {"IInspectable::GetTrustLevel", 5,
         via<IInspectable>([](IInspectable* p) { (void)p->GetTrustLevel(nullptr); })},
        {"IToastNotifier::Release", 2, via<IToastNotifier>([](IToastNotifier* p) { (void)p->Release(); })},
        {"IToastNotifier::GetTrustLevel", 5,
         via<IToastNotifier>([](IToastNotifier* p) { (void)p->GetTrustLevel(nullptr); })},
        {"IXmlDocument::Release", 2, via<IXmlDocument>([](IXmlDocument* p) { (void)p->Release(); })},
        {"IToastNotification::Release", 2,
         via<IToastNotification>([](IToastNotification* p) { (void)p->Release(); })},

        // The methods the notifier calls.
        {"IXmlDocumentIO::LoadXml", 6,
         via<IXmlDocumentIO>([](IXmlDocumentIO* p) { (void)p->LoadXml(nullptr); })},
        {"IToastNotificationManagerStatics::CreateToastNotifier", 6,
         via<IToastNotificationManagerStatics>(
             [](IToastNotificationManagerStatics* p) { (void)p->CreateToastNotifier(nullptr); })},
        {"IToastNotificationManagerStatics::CreateToastNotifierWithId", 7,
         via<IToastNotificationManagerStatics>([](IToastNotificationManagerStatics* p) {
             (void)p->CreateToastNotifierWithId(nullptr, nullptr);
         })},
        {"IToastNotifier::Show", 6, via<IToastNotifier>([](IToastNotifier* p) { (void)p->Show(nullptr); })},
        {"IToastNotificationFactory::CreateToastNotification", 6,
         via<IToastNotificationFactory>(
             [](IToastNotificationFactory* p) { (void)p->CreateToastNotification(nullptr, nullptr); })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.measure(), c.sdk_slot) << c.method;
    }
}

// The probe itself: thunk i reports i, so the number a call reports is the
// slot it went through.
TEST(WinrtAbi, ProbeThunksReportTheirOwnSlot) {
    for (int i = 0; i < static_cast<int>(kThunks.size()); ++i) {
        SlotProbe probe{kThunks.data()};
        kThunks[static_cast<std::size_t>(i)](&probe, nullptr, nullptr);
        EXPECT_EQ(probe.called, i);
    }
}

}  // namespace
}  // namespace tamo::platform::win32::winrt_abi
