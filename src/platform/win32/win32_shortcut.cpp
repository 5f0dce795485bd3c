/*
 * Writes and reads shell link files that carry an application identity, through the shell's COM
 * link object. Both directions create a fresh link object and ask it for further interfaces: the
 * property store holds the identity, and the persist interface moves the object's state to or from
 * disk. Writing fills the object first and saves last; reading loads first and queries afterwards.
 * A failed COM call comes back as an error naming the step.
 */
#include "platform/win32/win32_shortcut.hpp"

#include <windows.h>

#include <objidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {

// These specialisations have to stand outside the unnamed namespace below, since a template can
// only be specialised in a namespace that encloses it.
template <>
struct InterfaceId<IShellLinkW> {
    static constexpr IID value = iid_from_string("000214f9-0000-0000-c000-000000000046");
};
template <>
struct InterfaceId<IPersistFile> {
    static constexpr IID value = iid_from_string("0000010b-0000-0000-c000-000000000046");
};
template <>
struct InterfaceId<IPropertyStore> {
    static constexpr IID value = iid_from_string("886d8eeb-8cf2-4446-8d02-cdba1dbdcf99");
};

namespace {

constexpr CLSID kShellLinkClass = iid_from_string("00021401-0000-0000-c000-000000000046");
// System.AppUserModel.ID
constexpr PROPERTYKEY kAppUserModelId{iid_from_string("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3"), 5};

// The HRESULT's bits go to os_error unchanged; only the message is altered, gaining the failed
// step as a prefix, as in "SetPath: ...".
Error com_error(const char* what, HRESULT hr) {
    Error e = os_error(static_cast<std::uint32_t>(hr));
    e.message = std::string(what) + ": " + e.message;
    return e;
}

Result<ComPtr<IShellLinkW>> new_shell_link() {
    ComPtr<IShellLinkW> link;
    const HRESULT hr = CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, iid_of<IShellLinkW>(),
                                        link.put_void());
    if (FAILED(hr)) return std::unexpected(com_error("unable to create a shell link", hr));
    return link;
}

}  // namespace

Status write_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& app_id) {
    auto shell_link = new_shell_link();
    if (!shell_link) return std::unexpected(shell_link.error());
    auto& sl = *shell_link;
    if (HRESULT hr = sl->SetPath(target.c_str()); FAILED(hr))
        return std::unexpected(com_error("SetPath", hr));

    auto store = sl.query<IPropertyStore>();
    if (!store) return fail("the shell link has no property store");
    PROPVARIANT value{};
    value.vt = VT_LPWSTR;
    // SetValue copies the text; the variant only borrows ours.
    value.pwszVal = const_cast<wchar_t*>(app_id.c_str());
    // No PropVariantClear follows on either path: it would free a string that `app_id` owns.
    if (HRESULT hr = store->SetValue(kAppUserModelId, value); FAILED(hr)) {
        return std::unexpected(com_error("setting the application identity", hr));
    }
    if (HRESULT hr = store->Commit(); FAILED(hr)) return std::unexpected(com_error("Commit", hr));

    auto file = sl.query<IPersistFile>();
    if (!file) return fail("the shell link cannot be saved to a file");
    // Save writes out the object's state, so the target and identity must be set by now. A failure
    // in an earlier step leaves a file already at `link` untouched.
    if (HRESULT hr = file->Save(link.c_str(), TRUE); FAILED(hr)) {
        return std::unexpected(com_error("saving the shortcut", hr));
    }
    return {};
}

Result<ShortcutFacts> read_shortcut(const std::wstring& link) {
    auto shell_link = new_shell_link();
    if (!shell_link) return std::unexpected(shell_link.error());
    auto& sl = *shell_link;
    auto file = sl.query<IPersistFile>();
    if (!file) return fail("the shell link cannot be loaded from a file");
    if (HRESULT hr = file->Load(link.c_str(), STGM_READ); FAILED(hr)) {
        return std::unexpected(com_error("loading the shortcut", hr));
    }

    ShortcutFacts facts;
    wchar_t target[MAX_PATH * 2] = {};
    // GetPath can succeed without having a path to give (S_FALSE); the zeroed buffer then yields
    // an empty target.
    if (HRESULT hr = sl->GetPath(target, MAX_PATH * 2, nullptr, 0); FAILED(hr)) {
        return std::unexpected(com_error("GetPath", hr));
    }
    facts.target = target;

    // A missing store, or a value that is not a string, is no error here: app_id just stays empty.
    if (auto store = sl.query<IPropertyStore>()) {
        PROPVARIANT value{};
        if (SUCCEEDED(store->GetValue(kAppUserModelId, &value))) {
            if (value.vt == VT_LPWSTR && value.pwszVal != nullptr) facts.app_id = value.pwszVal;
            // GetValue allocated the string for us; the assignment above has already copied it.
            PropVariantClear(&value);
        }
    }
    return facts;
}

}  // namespace tamo::platform::win32
