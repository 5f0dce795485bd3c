#pragma once
// Stand-ins for OLE drag and drop's other side: a data object carrying files
// as Explorer hands them over (CF_HDROP in global memory), and a drop target
// such as the browser registers on its windows, which counts what reaches
// it. Both live on the test's stack and count their references.
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "hdrop_medium.hpp"
#include "platform/win32/win32_com.hpp"
#include "platform/win32/win32_drop_target.hpp"
#include "webview_fakes.hpp"

namespace tamo::platform::win32::testing {

// mingw's interfaces have public non-virtual destructors; these objects are
// never deleted through one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Files as CF_HDROP: a DROPFILES header, then each wide path with its NUL,
// then one more NUL. Each GetData hands out a copy, which the caller frees.
class FileData final : public IDataObject {
public:
    explicit FileData(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
    TAMO_TEST_COM_OBJECT(IDataObject);

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        ++gets;
        if (!offers_files || format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0)
            return DV_E_FORMATETC;
        return put_hdrop(paths_, medium);
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return offers_files && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    bool offers_files = true;  // false: a drag of something else (text)
    int gets = 0;

private:
    std::vector<std::wstring> paths_;
};

// The browser's own drop target on one of its windows.
class CountingDropTarget final : public IDropTarget {
public:
    TAMO_TEST_COM_OBJECT(IDropTarget);
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return took(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return took(effect); }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return took(nullptr); }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        return took(effect);
    }

    int calls = 0;

private:
    HRESULT took(DWORD* effect) {
        ++calls;
        if (effect != nullptr) *effect = DROPEFFECT_MOVE;
        return S_OK;
    }
};

#pragma GCC diagnostic pop

}  // namespace tamo::platform::win32::testing
