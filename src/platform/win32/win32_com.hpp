#pragma once
// The little COM the backend needs: interface ids written as text and checked
// at compile time, a reference-counted pointer, and the owner of a string that
// COM allocated for its caller (CoTaskMemAlloc).
#include <windows.h>

#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <utility>

namespace tamo::platform::win32 {

namespace com_detail {
// Not constexpr: reaching it while evaluating an interface id at compile time
// stops the build there.
inline void malformed_interface_id() {}

consteval unsigned hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    malformed_interface_id();
    return 0;
}

consteval unsigned long hex_value(const char* text, std::size_t digits) {
    unsigned long value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 16 + hex_digit(text[i]);
    return value;
}
}  // namespace com_detail

// "76eceacb-0462-4d94-ac83-423a6793775e" (the registry form without braces)
// -> the IID. Any other shape does not compile.
consteval IID iid_from_string(const char (&text)[37]) {
    using com_detail::hex_value;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-' || text[36] != '\0') {
        com_detail::malformed_interface_id();
    }
    IID iid{};
    iid.Data1 = hex_value(text, 8);
    iid.Data2 = static_cast<unsigned short>(hex_value(text + 9, 4));
    iid.Data3 = static_cast<unsigned short>(hex_value(text + 14, 4));
    iid.Data4[0] = static_cast<unsigned char>(hex_value(text + 19, 2));
    iid.Data4[1] = static_cast<unsigned char>(hex_value(text + 21, 2));
    for (std::size_t i = 0; i < 6; ++i) {
        iid.Data4[2 + i] = static_cast<unsigned char>(hex_value(text + 24 + 2 * i, 2));
    }
    return iid;
}

// The id of an interface, for QueryInterface. Defined only for the interfaces
// a ComPtr may ask for (IUnknown here, WebView2's in win32_webview2_abi.hpp):
// asking for any other does not compile, so no interface can borrow the id of
// the one it derives from.
template <class Interface>
struct InterfaceId;

template <>
struct InterfaceId<IUnknown> {
    static constexpr IID value = iid_from_string("00000000-0000-0000-c000-000000000046");
};

template <class Interface>
constexpr const IID& iid_of() noexcept {
    return InterfaceId<Interface>::value;
}

// One reference to a COM object: released once when the pointer goes.
// `put()` is for out parameters that hand over a reference (every COM getter
// of an interface); `share()` takes a new reference to a pointer the caller
// only borrows (an event's sender or arguments).
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr& other) noexcept : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }

    // Takes over a reference the caller owns.
    static ComPtr adopt(T* pointer) noexcept {
        ComPtr result;
        result.pointer_ = pointer;
        return result;
    }
    // Adds a reference of its own to a borrowed pointer.
    static ComPtr share(T* pointer) noexcept {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Drops the reference held, then gives the slot to an out parameter.
    T** put() noexcept {
        reset();
        return &pointer_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // Hands the reference to the caller, who must release it.
    T* detach() noexcept { return std::exchange(pointer_, nullptr); }

    void reset() noexcept {
        if (T* old = std::exchange(pointer_, nullptr)) old->Release();
    }

    // The same object as another of its interfaces, or empty when it has none
    // (or when this is empty).
    template <class Other>
    ComPtr<Other> query() const noexcept {
        ComPtr<Other> result;
        if (pointer_ != nullptr && FAILED(pointer_->QueryInterface(iid_of<Other>(), result.put_void()))) {
            result.reset();
        }
        return result;
    }

private:
    T* pointer_ = nullptr;
};

// IUnknown once for an object of ours that implements `Interfaces`: a
// thread-safe reference count starting at one (the creator's, to adopt), and
// QueryInterface answering IUnknown (as the first interface) and each of
// `Interfaces`. `Derived` is the object itself, deleted at the last Release;
// it lets ComObject reach its destructor (friend) and keeps that private.
template <class Derived, class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, iid_of<IUnknown>()) || IsEqualIID(iid, iid_of<First>())) {
            *out = static_cast<First*>(this);
        } else {
            ((*out == nullptr && IsEqualIID(iid, iid_of<Rest>()) ? void(*out = static_cast<Rest*>(this))
                                                                 : void()),
             ...);
        }
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

protected:
    ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

// A string allocated with CoTaskMemAlloc, freed with CoTaskMemFree: what COM
// (WebView2 included) returns through an LPWSTR* out parameter, and what an
// object of ours must return through one.
class CoString {
public:
    CoString() noexcept = default;
    explicit CoString(LPWSTR adopted) noexcept : text_(adopted) {}
    ~CoString() { reset(); }
    CoString(CoString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    CoString& operator=(CoString&& other) noexcept {
        if (this != &other) {
            reset();
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;

    // A copy of `text` in CoTaskMemAlloc memory; empty when that fails.
    static CoString copy_of(std::wstring_view text) noexcept {
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (copy == nullptr) return {};
        if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
        copy[text.size()] = L'\0';
        return CoString(copy);
    }

    // Frees what is held, then gives the slot to an out parameter.
    LPWSTR* put() noexcept {
        reset();
        return &text_;
    }
    const wchar_t* get() const noexcept { return text_; }
    // Up to the first NUL; empty when nothing is held.
    std::wstring_view view() const noexcept {
        return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view();
    }
    explicit operator bool() const noexcept { return text_ != nullptr; }

    // Hands the string to the caller (an out parameter of ours), who frees it.
    LPWSTR release() noexcept { return std::exchange(text_, nullptr); }
    void reset() noexcept { CoTaskMemFree(std::exchange(text_, nullptr)); }

private:
    LPWSTR text_ = nullptr;
};

}  // namespace tamo::platform::win32
