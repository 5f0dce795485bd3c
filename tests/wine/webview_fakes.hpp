#pragma once
// In-process stand-ins for WebView2's objects of one IPC request (request,
// headers, deferral, response, environment, event arguments), shared by the
// web view tests. Each lives on the test's stack and counts its references,
// so what the host still holds shows as a count.
#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_webview2_abi.hpp"
#include "platform/win32/win32_webview_ipc.hpp"

namespace tamo::platform::win32::testing {

using namespace wv2;

// Reference counting for the stand-ins below, which live on the test's stack:
// the last Release destroys nothing, so what is left over shows as a count.
#define TAMO_TEST_COM_OBJECT(Interface)                                                    \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {            \
        if (out == nullptr) return E_POINTER;                                              \
        if (IsEqualIID(iid, iid_of<IUnknown>()) || IsEqualIID(iid, iid_of<Interface>())) { \
            *out = static_cast<Interface*>(this);                                          \
            AddRef();                                                                      \
            return S_OK;                                                                   \
        }                                                                                  \
        *out = nullptr;                                                                    \
        return E_NOINTERFACE;                                                              \
    }                                                                                      \
    ULONG STDMETHODCALLTYPE AddRef() override {                                            \
        return ++references;                                                               \
    }                                                                                      \
    ULONG STDMETHODCALLTYPE Release() override {                                           \
        return --references;                                                               \
    }                                                                                      \
    ULONG references = 1

inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    *out = CoString::copy_of(text).release();
    return S_OK;
}

class FakeDeferral final : public ICoreWebView2Deferral {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2Deferral);
    HRESULT STDMETHODCALLTYPE Complete() override {
        ++completions;
        return S_OK;
    }
    int completions = 0;
};

class FakeHeaderIterator final : public ICoreWebView2HttpHeadersCollectionIterator {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2HttpHeadersCollectionIterator);
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (at >= headers.size()) return E_INVALIDARG;
        copy_out(headers[at].first, name);
        return copy_out(headers[at].second, value);
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = at < headers.size() ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
        if (at < headers.size()) ++at;
        *has = at < headers.size() ? TRUE : FALSE;
        return S_OK;
    }
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    std::size_t at = 0;
};

class FakeRequestHeaders final : public ICoreWebView2HttpRequestHeaders {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2HttpRequestHeaders);
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR, ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        iterator.at = 0;
        iterator.AddRef();
        *out = &iterator;
        return S_OK;
    }
    FakeHeaderIterator iterator;
};

class FakeRequest final : public ICoreWebView2WebResourceRequest {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2WebResourceRequest);
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return copy_out(uri, out); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return copy_out(method, out); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
        *out = body ? SHCreateMemStream(reinterpret_cast<const BYTE*>(body->data()),
                                        static_cast<UINT>(body->size()))
                    : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
        headers.AddRef();
        *out = &headers;
        return S_OK;
    }
    std::wstring uri;
    std::wstring method;
    std::optional<std::string> body;
    FakeRequestHeaders headers;
};

class FakeResponse final : public ICoreWebView2WebResourceResponse {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2WebResourceResponse);
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// Makes one response and remembers what it was made from.
class FakeEnvironment final : public ICoreWebView2Environment {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2Environment);
    HRESULT STDMETHODCALLTYPE
    CreateCoreWebView2Controller(HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status_code,
                                                        LPCWSTR reason_phrase, LPCWSTR header_lines,
                                                        ICoreWebView2WebResourceResponse** out) override {
        if (refusals > 0) {
            --refusals;
            *out = nullptr;
            return E_INVALIDARG;
        }
        status = status_code;
        reason = reason_phrase;
        headers = header_lines;
        had_content = content != nullptr;
        body = read_request_body(content, 1 << 20).value_or("<unreadable>");
        ++made;
        response.AddRef();
        *out = &response;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

    int refusals = 0;  // how many calls to refuse, from the next one on
    int made = 0;
    bool had_content = false;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
    FakeResponse response;
};

class FakeRequestedArgs final : public ICoreWebView2WebResourceRequestedEventArgs {
public:
    TAMO_TEST_COM_OBJECT(ICoreWebView2WebResourceRequestedEventArgs);
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        if (no_request) return E_FAIL;
        request.AddRef();
        *out = &request;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
        put = value;
        // The deferral must still be open when the response is put.
        response_before_completion = deferral.completions == 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
        if (no_deferral) return E_FAIL;
        deferral.AddRef();
        *out = &deferral;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
        *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
        return S_OK;
    }
    FakeRequest request;
    FakeDeferral deferral;
    ICoreWebView2WebResourceResponse* put = nullptr;
    bool response_before_completion = false;
    bool no_request = false;   // get_Request fails
    bool no_deferral = false;  // GetDeferral fails
};

}  // namespace tamo::platform::win32::testing
