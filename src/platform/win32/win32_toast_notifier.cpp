#include "platform/win32/win32_toast_notifier.hpp"

#include "base/firewall.hpp"
#include "notify/toast.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

using namespace winrt_abi;

constexpr std::uint32_t kWindows10FirstBuild = 10240;

// A runtime call's result, with "succeeded but gave nothing" as E_POINTER.
template <class T>
HRESULT outcome(HRESULT result, const Ref<T>& out) {
    if (FAILED(result)) return result;
    return out ? S_OK : E_POINTER;
}

// The steps, inside the apartment; every object is released on return,
// before the apartment is left.
HRESULT show_in_apartment(const RuntimeApi& api, std::wstring_view app_id, std::wstring_view xml) {
    const auto manager_class = HString::create(api, kToastNotificationManagerClass);
    const auto id = HString::create(api, app_id);
    const auto document_class = HString::create(api, kXmlDocumentClass);
    const auto text = HString::create(api, xml);
    const auto toast_class = HString::create(api, kToastNotificationClass);
    if (!manager_class || !id || !document_class || !text || !toast_class) return E_OUTOFMEMORY;

    // The notifier first: without one for our identity nothing else is worth making.
    Ref<IToastNotificationManagerStatics> manager;
    HRESULT hr = outcome(api.get_activation_factory(
                             manager_class->get(), IToastNotificationManagerStatics::iid, manager.put_void()),
                         manager);
    if (FAILED(hr)) return hr;
    Ref<IToastNotifier> notifier;
    hr = outcome(manager->CreateToastNotifierWithId(id->get(), notifier.put()), notifier);
    if (FAILED(hr)) return hr;

    Ref<IInspectable> document;
    hr = outcome(api.activate_instance(document_class->get(), document.put()), document);
    if (FAILED(hr)) return hr;
    const auto io = document.as<IXmlDocumentIO>();
    const auto content = document.as<IXmlDocument>();
    if (!io || !content) return E_NOINTERFACE;
    hr = io->LoadXml(text->get());
    if (FAILED(hr)) return hr;

    Ref<IToastNotificationFactory> factory;
    hr = outcome(
        api.get_activation_factory(toast_class->get(), IToastNotificationFactory::iid, factory.put_void()),
        factory);
    if (FAILED(hr)) return hr;
    Ref<IToastNotification> toast;
    hr = outcome(factory->CreateToastNotification(content.get(), toast.put()), toast);
    if (FAILED(hr)) return hr;
    return notifier->Show(toast.get());
}

}  // namespace

unsigned toast_os_major(std::uint32_t build) {
    return build != 0 && build < kWindows10FirstBuild ? 6 : 10;
}

HRESULT show_toast(const RuntimeApi& api, std::wstring_view app_id, std::wstring_view xml) {
    // S_OK or S_FALSE: joined (or joined again), to be left below.
    // RPC_E_CHANGED_MODE: the thread is in a single-threaded apartment
    // already, where the calls work as well; nothing to leave.
    const HRESULT joined = api.initialize(kRoInitMultithreaded);
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) return joined;
    const HRESULT shown = show_in_apartment(api, app_id, xml);
    if (SUCCEEDED(joined)) api.uninitialize();
    return shown;
}

Win32ToastNotifier::Win32ToastNotifier(std::string_view app_id, unsigned os_major, const RuntimeApi* api)
    : app_id_(widen(app_id)), os_major_(os_major), api_(api) {}

void Win32ToastNotifier::show(const notify::ToastContent& content) {
    if (api_ == nullptr) return;
    // Out of memory building the document: dropped, with its line.
    firewall("notification", [&] {
        const std::wstring xml = widen(notify::to_xml(notify::build_toast(content, os_major_)));
        (void)show_toast(*api_, app_id_, xml);
    });
}

}  // namespace tamo::platform::win32
