// Stand-ins for the three Windows Runtime classes the toast notifier uses,
// for a Wine prefix that has none: Windows.UI.Notifications.
// ToastNotificationManager, Windows.Data.Xml.Dom.XmlDocument and
// Windows.UI.Notifications.ToastNotification. The test registers this DLL
// for them under HKLM\Software\Microsoft\WindowsRuntime\ActivatableClassId;
// combase then loads it and asks DllGetActivationFactory for each class.
//
// Built on our own declarations (win32_winrt_abi.hpp): what the notifier
// calls lands here by the same slots. Showing a toast appends the identity
// and the document to the record file (stand_in_toasts.hpp); the step named
// in TAMO_STAND_IN_TOAST_FAIL fails instead.
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <windows.h>

#include "platform/win32/win32_winrt_abi.hpp"
#include "stand_in_toasts.hpp"

namespace {

using namespace tamo::platform::win32::winrt_abi;
using tamo::platform::win32::testing::kStandInToastFailure;

// COM objects: the interfaces have no virtual destructor, Release deletes.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// IActivationFactory (activation.h): IInspectable's six, then this.
struct IActivationFactory : IInspectable {
    static constexpr IID iid{0x00000035, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;
};

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
    // When the buffer is too small the call returns the size needed, terminator included, so 1023
    // characters is the longest value accepted. An unset, empty or longer variable all come back
    // as an empty string.
    if (n == 0 || n >= std::size(buffer)) return {};
    return std::wstring(buffer, n);
}

// The variable is read again on each call and must equal the step's whole name, so one step at
// most fails at a time and a change takes effect at the next step.
bool failing(std::wstring_view step) {
    return environment(tamo::platform::win32::testing::kStandInToastFailVariable) == step;
}

// The text of an HSTRING, through combase (already loaded: it loaded us).
std::wstring text_of(HSTRING s) {
    const HMODULE combase = GetModuleHandleW(L"combase.dll");
    if (combase == nullptr) return {};
    const FARPROC entry = GetProcAddress(combase, "WindowsGetStringRawBuffer");
    if (entry == nullptr) return {};
    // The detour through void (*)() keeps GCC from warning about a cast between unlike function
    // types.
    const auto raw =
        reinterpret_cast<decltype(&::WindowsGetStringRawBuffer)>(reinterpret_cast<void (*)()>(entry));
    UINT32 length = 0;
    const wchar_t* chars = raw(s, &length);
    return chars == nullptr ? std::wstring() : std::wstring(chars, length);
}

std::string utf8(const std::wstring& s) {
    if (s.empty()) return {};
    // The first call only measures; the second fills a string of exactly that many bytes. With an
    // explicit length no terminator is counted or written.
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// IUnknown and IInspectable once for a set of interfaces.
template <class First, class... Rest>
class Object : public First, public Rest... {
public:
    Object() = default;
    // Release deletes through this class, so the destructor must be virtual for the strings held
    // by derived objects to be freed.
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Each interface base has its own address within the object, so the pointer handed out
        // must be cast to the very base whose iid matched. The first match wins.
        const auto offer = [&](auto* as) {
            if (*out == nullptr && requested == std::remove_pointer_t<decltype(as)>::iid) *out = as;
        };
        // The bases each carry their own IUnknown and IInspectable. Answering from First every
        // time gives one fixed pointer, which COM requires for IUnknown as the object's identity.
        if (requested == __uuidof(IUnknown) || requested == IInspectable::iid)
            *out = static_cast<First*>(this);
        offer(static_cast<First*>(this));
        (offer(static_cast<Rest*>(this)), ...);
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
        if (level == nullptr) return E_POINTER;
        *level = TrustLevel::base;
        return S_OK;
    }

private:
    // Starts at one, the creator's reference: the factories below hand out a new object without
    // AddRef, and the caller's Release balances it.
    std::atomic<ULONG> references_{1};
};

class XmlDocument final : public Object<IXmlDocument, IXmlDocumentIO> {
public:
    HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) override {
        if (failing(L"LoadXml")) return kStandInToastFailure;
        // The text is kept as it came, without parsing, so malformed XML is accepted too and
        // reaches the record unchanged.
        text = text_of(xml);
        return S_OK;
    }
    std::wstring text;
};

// An XML document without IXmlDocumentIO.
class BareDocument final : public Object<IXmlDocument> {};

class Toast final : public Object<IToastNotification> {
public:
    // The toast owns a copy of the text, so loading the document again or releasing it afterwards
    // does not alter the toast.
    explicit Toast(std::wstring document) : xml(std::move(document)) {}
    const std::wstring xml;
};

class Notifier final : public Object<IToastNotifier> {
public:
    explicit Notifier(std::wstring app_id) : app_id_(std::move(app_id)) {}
    HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) override {
        if (failing(L"Show")) return kStandInToastFailure;
        if (notification == nullptr) return E_INVALIDARG;
        // Only ours come here: the test registers all three classes.
        const auto* toast = static_cast<Toast*>(notification);
        const std::string document = utf8(toast->xml);
        // The length counts UTF-8 bytes, not characters, so a reader can cut out a document that
        // itself contains line feeds. Identity "A" with document "<a/>" gives "A", "4" and "<a/>"
        // on three lines.
        const std::string record =
            utf8(app_id_) + "\n" + std::to_string(document.size()) + "\n" + document + "\n";
        const std::wstring path = environment(tamo::platform::win32::testing::kStandInToastRecordVariable);
        // Without a record file Show fails, so a toast that was not recorded never counts as
        // shown.
        if (path.empty()) return E_FAIL;
        // Append keeps earlier toasts; binary mode stops line feeds from becoming two bytes, which
        // would make the stated length wrong.
        FILE* file = _wfopen(path.c_str(), L"ab");
        if (file == nullptr) return E_FAIL;
        const bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
        // The file is closed whether or not the write succeeded, and a failed close counts as
        // failure, since buffered bytes may only be written then.
        return std::fclose(file) == 0 && written ? S_OK : E_FAIL;
    }

private:
    std::wstring app_id_;
};

class ToastNotificationManager final : public Object<IActivationFactory, IToastNotificationManagerStatics> {
public:
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                        IToastNotifier** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (failing(L"CreateToastNotifierWithId")) return kStandInToastFailure;
        // Success with a null notifier, for checking that the caller looks at the pointer as well
        // as the result.
        if (failing(L"CreateToastNotifierWithId gives nothing")) return S_OK;
        *out = new Notifier(text_of(application_id));
        return S_OK;
    }
};

class XmlDocumentFactory final : public Object<IActivationFactory> {
public:
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // This step name concerns XML documents alone; the other two factories answer E_NOTIMPL
        // without asking.
        if (failing(L"ActivateInstance")) return kStandInToastFailure;
        // Activation succeeds here, but a later QueryInterface for IXmlDocumentIO answers
        // E_NOINTERFACE, so the caller fails one step further on. The casts to IXmlDocument pick
        // one of the IInspectable bases, which would be ambiguous for XmlDocument.
        if (failing(L"XmlDocument without IXmlDocumentIO")) {
            *out = static_cast<IXmlDocument*>(new BareDocument);
        } else {
            *out = static_cast<IXmlDocument*>(new XmlDocument);
        }
        return S_OK;
    }
};

class ToastNotificationFactory final : public Object<IActivationFactory, IToastNotificationFactory> {
public:
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                      IToastNotification** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (failing(L"CreateToastNotification")) return kStandInToastFailure;
        if (content == nullptr) return E_INVALIDARG;
        *out = new Toast(static_cast<XmlDocument*>(content)->text);
        return S_OK;
    }
};

}  // namespace

// combase looks this export up by name, hence extern "C". The caller receives the factory with its
// single reference and must release it.
extern "C" __declspec(dllexport) HRESULT WINAPI
    DllGetActivationFactory(HSTRING class_id, IActivationFactory** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const std::wstring name = text_of(class_id);
    // Checked before the name is matched, so each class can fail on its own: the step is "factory
    // ", with the space, followed by the full class name.
    if (failing(L"factory " + name)) return kStandInToastFailure;
    if (name == kToastNotificationManagerClass) {
        *out = new ToastNotificationManager;
    } else if (name == kXmlDocumentClass) {
        *out = new XmlDocumentFactory;
    } else if (name == kToastNotificationClass) {
        *out = new ToastNotificationFactory;
    } else {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return S_OK;
}
