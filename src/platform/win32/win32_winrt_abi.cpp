#include "platform/win32/win32_winrt_abi.hpp"

namespace tamo::platform::win32::winrt_abi {
namespace {

// Through void(*)(): the one function pointer type GCC lets any other be
// cast from without a warning.
template <class Function>
bool look_up(HMODULE module, const char* name, Function& out) {
    const FARPROC entry = GetProcAddress(module, name);
    if (entry == nullptr) return false;
    out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
    return true;
}

}  // namespace

std::optional<RuntimeApi> load_runtime_api(const wchar_t* module_name) {
    // Only from the system folder: a DLL of that name beside the program is
    // never picked up.
    const HMODULE module = LoadLibraryExW(module_name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return std::nullopt;
    RuntimeApi api;
    if (look_up(module, "RoInitialize", api.initialize) &&
        look_up(module, "RoUninitialize", api.uninitialize) &&
        look_up(module, "RoGetActivationFactory", api.get_activation_factory) &&
        look_up(module, "RoActivateInstance", api.activate_instance) &&
        look_up(module, "WindowsCreateString", api.create_string) &&
        look_up(module, "WindowsDeleteString", api.delete_string)) {
        return api;
    }
    FreeLibrary(module);
    return std::nullopt;
}

const RuntimeApi* system_runtime_api() {
    static const std::optional<RuntimeApi> api = load_runtime_api(L"combase.dll");
    return api ? &*api : nullptr;
}

std::optional<HString> HString::create(const RuntimeApi& api, std::wstring_view text) {
    if (text.size() > UINT32_MAX) return std::nullopt;
    HString out;
    out.api_ = &api;
    if (FAILED(api.create_string(text.data(), static_cast<UINT32>(text.size()), &out.value_)))
        return std::nullopt;
    return out;
}

}  // namespace tamo::platform::win32::winrt_abi
