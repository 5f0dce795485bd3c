#pragma once
// File drag and drop over a web view, taken from the browser: WebView2 gives
// each window it makes in ours an OLE drop target of its own, which would
// hand a dragged file to the page (or open it in place of the service's
// page). The shell registers its own target on those windows instead: it
// always answers "copy" and reports the drag's steps to the window's
// WebviewHost, so nothing of the drag reaches the page.
//
// UI thread only; OLE must be initialised on it (enter_ui_apartment).
#include <windows.h>

#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform_host.hpp"
#include "platform/win32/win32_com.hpp"

namespace tamo::platform::win32 {

template <>
struct InterfaceId<IDropTarget> {
    static constexpr IID value = iid_from_string("00000122-0000-0000-c000-000000000046");
};
template <>
struct InterfaceId<IDataObject> {
    static constexpr IID value = iid_from_string("0000010e-0000-0000-c000-000000000046");
};

class ShellDropTarget;

// Our drop target on every window under `window` that belongs to this
// process, in place of the one there was; ours is revoked again when this
// goes, and from then on a drag OLE is still running reaches nobody.
class DropTakeover {
public:
    ~DropTakeover();
    DropTakeover(const DropTakeover&) = delete;
    DropTakeover& operator=(const DropTakeover&) = delete;

    // Positions are reported in `window`'s client area, in logical pixels.
    // Fails at the first window OLE refuses; ours is revoked again wherever
    // it was registered.
    static Result<std::unique_ptr<DropTakeover>> take(HWND window, fw::WebviewHost& host);

    // The windows that carry ours.
    const std::vector<HWND>& windows() const { return windows_; }

private:
    explicit DropTakeover(ComPtr<ShellDropTarget> target);

    ComPtr<ShellDropTarget> target_;
    std::vector<HWND> windows_;
};

// The paths of the files a drag carries (CF_HDROP), in its order; none when
// it carries no files.
std::vector<std::string> dragged_files(IDataObject* data);

}  // namespace tamo::platform::win32
