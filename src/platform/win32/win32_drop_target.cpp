#include "platform/win32/win32_drop_target.hpp"

#include <shellapi.h>

#include <string>
#include <utility>

#include "framework/firewall.hpp"
#include "platform/win32/win32_text.hpp"
#include "platform/win32/win32_webview_environment.hpp"

namespace tamo::platform::win32 {

namespace {

// IDropTarget with a protected destructor: mingw's interfaces have a public
// one, which -Wnon-virtual-dtor would flag on every class implementing
// them. An object of ours is only deleted as its own class (ComObject's last
// Release). Adds no slot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct DropTargetInterface : IDropTarget {
protected:
    DropTargetInterface() = default;
    DropTargetInterface(const DropTargetInterface&) = default;
    DropTargetInterface& operator=(const DropTargetInterface&) = default;
    ~DropTargetInterface() = default;
};
#pragma GCC diagnostic pop

}  // namespace

template <>
struct InterfaceId<DropTargetInterface> {
    static constexpr IID value = iid_of<IDropTarget>();
};

// One object for all the windows of one web view. Every OLE call answers
// "copy" whatever the source offers, and its report passes the firewall.
class ShellDropTarget final : public ComObject<ShellDropTarget, DropTargetInterface> {
public:
    ShellDropTarget(HWND window, fw::WebviewHost& host) : window_(window), host_(&host) {}

    // OLE may still hold us (a drag under way) after the web view has gone.
    void cut_off() { host_ = nullptr; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        return answer(effect, "file drag entered",
                      [&] { report(fw::DragEvent::Kind::Enter, dragged_files(data), point); });
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
        return answer(effect, "file drag moved", [&] { report(fw::DragEvent::Kind::Over, {}, point); });
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        fw::firewall("file drag left", [&] {
            if (host_ != nullptr) host_->drag(fw::DragEvent{.kind = fw::DragEvent::Kind::Leave});
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
        return answer(effect, "file drop",
                      [&] { report(fw::DragEvent::Kind::Drop, dragged_files(data), point); });
    }

private:
    friend ComObject<ShellDropTarget, DropTargetInterface>;
    ~ShellDropTarget() = default;

    template <class Body>
    static HRESULT answer(DWORD* effect, const char* where, Body body) {
        if (effect != nullptr) *effect = DROPEFFECT_COPY;
        fw::firewall(where, body);
        return S_OK;
    }

    // OLE gives the cursor on the screen in physical pixels; the framework
    // takes the web view's logical ones (the web view fills the client area).
    void report(fw::DragEvent::Kind kind, std::vector<std::string> paths, POINTL screen) const {
        if (host_ == nullptr) return;
        POINT point{screen.x, screen.y};
        ScreenToClient(window_, &point);
        const UINT dpi = GetDpiForWindow(window_);
        const double scale = dpi == 0 ? 1.0 : dpi / 96.0;
        host_->drag(fw::DragEvent{
            .kind = kind, .paths = std::move(paths), .x = point.x / scale, .y = point.y / scale});
    }

    HWND window_;
    fw::WebviewHost* host_;
};

namespace {

// A storage medium from IDataObject::GetData, released with it.
class Medium {
public:
    Medium() = default;
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;
    ~Medium() {
        if (medium_.tymed != TYMED_NULL) ReleaseStgMedium(&medium_);
    }
    STGMEDIUM* put() { return &medium_; }
    const STGMEDIUM& get() const { return medium_; }

private:
    STGMEDIUM medium_{};
};

struct Enumeration {
    DWORD own_process = GetCurrentProcessId();
    std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND child, LPARAM context) {
    auto* found = reinterpret_cast<Enumeration*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(child, &process);
    // OLE refuses a window of another process; such a window's drop target
    // is its own process's affair.
    if (process == found->own_process) found->windows.push_back(child);
    return TRUE;
}

}  // namespace

std::vector<std::string> dragged_files(IDataObject* data) {
    std::vector<std::string> files;
    if (data == nullptr) return files;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    Medium medium;
    if (FAILED(data->GetData(&format, medium.put())) || medium.get().tymed != TYMED_HGLOBAL) return files;
    auto* drop = static_cast<HDROP>(medium.get().hGlobal);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(length + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        files.push_back(narrow(path));
    }
    return files;
}

DropTakeover::DropTakeover(ComPtr<ShellDropTarget> target) : target_(std::move(target)) {}

DropTakeover::~DropTakeover() {
    // Before the windows go: OLE lets go of its references to ours only
    // when revoked.
    for (HWND window : windows_) {
        if (IsWindow(window)) (void)RevokeDragDrop(window);
    }
    target_->cut_off();
}

Result<std::unique_ptr<DropTakeover>> DropTakeover::take(HWND window, fw::WebviewHost& host) {
    std::unique_ptr<DropTakeover> taken(
        new DropTakeover(ComPtr<ShellDropTarget>::adopt(new ShellDropTarget(window, host))));
    Enumeration found;
    EnumChildWindows(window, &collect, reinterpret_cast<LPARAM>(&found));
    for (HWND child : found.windows) {
        // The browser's own goes, if it has one (DRAGDROP_E_NOTREGISTERED
        // otherwise, which is as good).
        (void)RevokeDragDrop(child);
        const HRESULT hr = RegisterDragDrop(child, static_cast<IDropTarget*>(taken->target_.get()));
        if (FAILED(hr)) return fail("file drops on a window of the web view: " + hresult_text(hr));
        taken->windows_.push_back(child);
    }
    return taken;
}

}  // namespace tamo::platform::win32
