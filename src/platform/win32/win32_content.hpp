#pragma once
// What fills a window's client area: the web view, which reports through the
// window's WebviewHost (page loads, IPC requests and channel messages,
// navigation and new-window requests, drags). The platform makes it through a
// factory, so that the platform's own tests can fill windows with something
// simpler.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/page_scripts.hpp"
#include "framework/platform_host.hpp"
#include "framework/window_config.hpp"

namespace tamo::platform::win32 {

class WindowContent {
public:
    virtual ~WindowContent() = default;
    // The window's client area changed to `client`.
    virtual void resize(const RECT& client) = 0;
    virtual void focus() = 0;
    // The window was shown (true) or hidden or minimised (false). What runs
    // in it keeps running either way.
    virtual void set_visible(bool /*visible*/) {}
    // The window moved on the screen (its client area kept its size).
    virtual void window_moved() {}
    virtual Status navigate(const std::string& url) = 0;
    virtual Status evaluate_script(const std::string& script) = 0;
    // Recovery (fw::PlatformWindow::show_own_page, recreate_engine).
    virtual Status show_own_page(const std::string& /*html*/) { return fail("no page of its own here"); }
    virtual Status recreate_engine() { return fail("this content cannot be made again"); }
    virtual Status show_engine_lost(const fw::OwnPageText& /*words*/, const std::string& /*retry*/,
                                    const std::string& /*reason*/) {
        return fail("no page without the engine here");
    }
    // Still being made (fw::PlatformWindow::webview_pending).
    virtual bool webview_pending() const { return false; }
};

// Makes the content of a new window; `host` outlives it. A failure destroys
// the window again.
using ContentFactory = std::function<Result<std::unique_ptr<WindowContent>>(
    HWND window, const fw::WindowConfig& config, const std::vector<fw::PageScript>& scripts,
    fw::WebviewHost& host)>;

}  // namespace tamo::platform::win32
