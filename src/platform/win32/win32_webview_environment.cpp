#include "platform/win32/win32_webview_environment.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_runtime.hpp"

namespace tamo::platform::win32 {
namespace {

HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    CoString copy = CoString::copy_of(text);
    if (!copy) {
        *value = nullptr;
        return E_OUTOFMEMORY;
    }
    *value = copy.release();
    return S_OK;
}

HRESULT copy_in(LPCWSTR text, std::wstring& value) {
    value = text != nullptr ? std::wstring(text) : std::wstring();
    return S_OK;
}

// One object for every options interface it answers; each numbered options
// interface extends IUnknown, so the object derives from each.
class EnvironmentOptions final : public ComObject<EnvironmentOptions, wv2::ICoreWebView2EnvironmentOptions,
                                                  wv2::ICoreWebView2EnvironmentOptions6> {
public:
    explicit EnvironmentOptions(EnvironmentOptionValues values) : values_(std::move(values)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(values_.browser_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        return copy_in(value, values_.browser_arguments);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
        return copy_out(values_.language, value);
    }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        return copy_in(value, values_.language);
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(values_.target_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        return copy_in(value, values_.target_version);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (allow == nullptr) return E_POINTER;
        *allow = single_sign_on_ ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow != FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_AreBrowserExtensionsEnabled(BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = values_.browser_extensions ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserExtensionsEnabled(BOOL value) override {
        values_.browser_extensions = value != FALSE;
        return S_OK;
    }

private:
    friend ComObject<EnvironmentOptions, wv2::ICoreWebView2EnvironmentOptions,
                     wv2::ICoreWebView2EnvironmentOptions6>;
    ~EnvironmentOptions() = default;

    EnvironmentOptionValues values_;
    bool single_sign_on_ = false;
};

}  // namespace

std::string hresult_text(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    return system_message(static_cast<std::uint32_t>(hr)) + " (HRESULT 0x" + code + ")";
}

ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values) {
    return ComPtr<wv2::ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(values)));
}

std::wstring user_ui_language() {
    // The language the user chose for the system's own texts (not the
    // format locale, which only decides dates and numbers), by its locale
    // name. LOCALE_ALLOW_NEUTRAL_NAMES keeps a language the system knows
    // without a region ("ru") as it is instead of failing.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) > 0) {
        return std::wstring(name);
    }
    return {};
}

Result<std::wstring> user_data_folder(const std::string& identifier) {
    if (identifier.empty() || identifier.find_first_of("\\/:") != std::string::npos || identifier == "." ||
        identifier == "..") {
        return fail("not a folder name: \"" + identifier + "\"");
    }
    auto base = local_app_data();
    if (!base) return std::unexpected(base.error());
    return widen(*base) + L"\\" + widen(identifier);
}

Status make_folder_tree(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
        return std::unexpected(os_error(ERROR_DIRECTORY));
    }
    // The parent first; a drive ("C:") or share root that is missing fails
    // in the CreateDirectoryW below.
    const auto cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0) {
        const std::wstring parent = folder.substr(0, cut);
        if (!parent.empty() && parent.back() != L':' &&
            parent.find_first_not_of(L"\\/") != std::wstring::npos) {
            if (auto st = make_folder_tree(parent); !st) return st;
        }
    }
    // Another process (a second start) may make it at the same moment.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::unexpected(last_os_error());
    }
    return {};
}

Status enter_ui_apartment() {
    thread_local bool entered = false;
    if (entered) return {};
    // Never left: the web views of this thread live in it until the end.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) return fail(hresult_text(hr));
    // COM alone is not enough for RegisterDragDrop.
    hr = OleInitialize(nullptr);
    if (FAILED(hr)) return fail(hresult_text(hr));
    entered = true;
    return {};
}

Status create_environment(wv2::CreateCoreWebView2EnvironmentWithOptionsFunction entry,
                          const std::wstring& user_data, wv2::ICoreWebView2EnvironmentOptions* options,
                          wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (auto st = enter_ui_apartment(); !st) return st;
    if (entry == nullptr) {
        auto loader_entry = environment_entry();
        if (!loader_entry) return std::unexpected(loader_entry.error());
        entry = *loader_entry;
    }
    const HRESULT hr = entry(nullptr, user_data.c_str(), options, handler);
    if (FAILED(hr)) return fail(hresult_text(hr));
    return {};
}

}  // namespace tamo::platform::win32
