#pragma once
// What the tests' small WebView2 hosts share: handlers that call a function,
// and a memory stream.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"

namespace tamo::platform::win32::testing {

// A handler whose Invoke calls a function.
template <class Interface, class Signature>
class Callback;

template <class Interface, class... Arguments>
class Callback<Interface, HRESULT (Interface::*)(Arguments...)> final
    : public ComObject<Callback<Interface, HRESULT (Interface::*)(Arguments...)>, Interface> {
public:
    explicit Callback(std::function<HRESULT(Arguments...)> call) : call_(std::move(call)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return call_(arguments...); }

private:
    friend ComObject<Callback, Interface>;
    ~Callback() = default;
    std::function<HRESULT(Arguments...)> call_;
};

// callback<ICoreWebView2...Handler>([](...) { return S_OK; })
template <class Interface, class Function>
ComPtr<Interface> callback(Function function) {
    return ComPtr<Interface>::adopt(
        new Callback<Interface, decltype(&Interface::Invoke)>(std::move(function)));
}

// The bytes from the stream's position to its end.
inline std::string read_all(IStream* stream) {
    std::string bytes;
    char buffer[256];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

// A memory stream holding `bytes`, at its start.
inline ComPtr<IStream> stream_of(const std::string& bytes) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()))) return {};
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

}  // namespace tamo::platform::win32::testing
