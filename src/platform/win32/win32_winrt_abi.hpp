#pragma once
// The few Windows Runtime declarations the toast notifier needs, written
// here rather than taken from an SDK projection: HSTRING through
// winstring.h's functions, the activation functions, IInspectable and the
// interfaces of Windows.Data.Xml.Dom and Windows.UI.Notifications that the
// notifier calls. Each interface lists its methods in the system's vtable
// order, up to the last one we call; later methods are left out. The IIDs and
// slots are pinned by tests/wine/win32_winrt_abi_test.cpp against a table
// transcribed from the Windows SDK headers.
//
// Nothing here links against the runtime: the functions are looked up in
// combase.dll when first needed, so a system without WinRT (or a Wine prefix
// without the classes) just has no toasts.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <windows.h>

#include <unknwn.h>

#include <hstring.h>
#include <winstring.h>

namespace tamo::platform::win32::winrt_abi {

// An interface's vtable holds its methods and nothing else: no virtual
// destructor, whatever the warning says (objects are freed by Release).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// ---- IInspectable and the activation functions -----------------------------

enum class TrustLevel : int { base = 0, partial = 1, full = 2 };

// The base of every Windows Runtime interface: IUnknown's three methods, then
// these three.
struct IInspectable : IUnknown {
    static constexpr IID iid{0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) = 0;
};

// RO_INIT_TYPE's value for a multithreaded apartment.
inline constexpr int kRoInitMultithreaded = 1;

// The entry points, as combase.dll exports them. The string functions keep
// winstring.h's own signatures.
struct RuntimeApi {
    HRESULT(WINAPI* initialize)(int init_type) = nullptr;  // RoInitialize
    void(WINAPI* uninitialize)() = nullptr;                // RoUninitialize
    HRESULT(WINAPI* get_activation_factory)(HSTRING class_id, REFIID iid, void** factory) = nullptr;
    HRESULT(WINAPI* activate_instance)(HSTRING class_id, IInspectable** instance) = nullptr;
    decltype(&::WindowsCreateString) create_string = nullptr;
    decltype(&::WindowsDeleteString) delete_string = nullptr;
};

// Looks the entry points up in `module` (a DLL name), loading it from the
// system folder. None when the DLL or any of the six functions is missing.
// The module stays loaded for the life of the process.
std::optional<RuntimeApi> load_runtime_api(const wchar_t* module);

// combase.dll's entry points, looked up once; nullptr without WinRT.
const RuntimeApi* system_runtime_api();

// ---- Owners ----------------------------------------------------------------

// An HSTRING and its deletion. A null HSTRING is the empty string, so failure
// to create one is told apart by `create` returning none.
class HString {
public:
    HString() = default;
    static std::optional<HString> create(const RuntimeApi& api, std::wstring_view text);
    ~HString() { reset(); }
    HString(HString&& other) noexcept : api_(other.api_), value_(std::exchange(other.value_, nullptr)) {}
    HString& operator=(HString&& other) noexcept {
        if (this != &other) {
            reset();
            api_ = other.api_;
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;

    HSTRING get() const { return value_; }

private:
    void reset() noexcept {
        if (value_ != nullptr && api_ != nullptr) api_->delete_string(value_);
        value_ = nullptr;
    }
    const RuntimeApi* api_ = nullptr;
    HSTRING value_ = nullptr;
};

// One reference to a COM object, released on destruction.
template <class T>
class Ref {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out parameter: releases what is held first.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    // The same object through interface U (its `iid`); empty when it has none.
    template <class U>
    Ref<U> as() const {
        Ref<U> other;
        if (p_ != nullptr && FAILED(p_->QueryInterface(U::iid, other.put_void()))) return Ref<U>{};
        return other;
    }

private:
    void reset() noexcept {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* p_ = nullptr;
};

// ---- Windows.Data.Xml.Dom --------------------------------------------------

// Windows.Data.Xml.Dom.IXmlDocument: only passed on, no method called.
struct IXmlDocument : IInspectable {
    static constexpr IID iid{0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
};

// Windows.Data.Xml.Dom.IXmlDocumentIO, up to LoadXml (then LoadXmlWithSettings,
// SaveToFileAsync).
struct IXmlDocumentIO : IInspectable {
    static constexpr IID iid{0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

// ---- Windows.UI.Notifications ----------------------------------------------

// Windows.UI.Notifications.IToastNotification: only passed on, no method
// called (its first is get_Content).
struct IToastNotification : IInspectable {
    static constexpr IID iid{0x997e2675, 0x059e, 0x4e60, {0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80}};
};

// Windows.UI.Notifications.IToastNotifier, up to Show (then Hide,
// get_Setting, AddToSchedule, RemoveFromSchedule,
// GetScheduledToastNotifications).
struct IToastNotifier : IInspectable {
    static constexpr IID iid{0x75927b93, 0x03f3, 0x41ec, {0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7}};
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics, up to
// CreateToastNotifierWithId (then GetTemplateContent).
struct IToastNotificationManagerStatics : IInspectable {
    static constexpr IID iid{0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** notifier) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                                IToastNotifier** notifier) = 0;
};

// Windows.UI.Notifications.IToastNotificationFactory: its one method.
struct IToastNotificationFactory : IInspectable {
    static constexpr IID iid{0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                              IToastNotification** notification) = 0;
};

#pragma GCC diagnostic pop

// The activatable classes the notifier uses.
inline constexpr wchar_t kXmlDocumentClass[] = L"Windows.Data.Xml.Dom.XmlDocument";
inline constexpr wchar_t kToastNotificationClass[] = L"Windows.UI.Notifications.ToastNotification";
inline constexpr wchar_t kToastNotificationManagerClass[] =
    L"Windows.UI.Notifications.ToastNotificationManager";

}  // namespace tamo::platform::win32::winrt_abi
