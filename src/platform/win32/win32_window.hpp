#pragma once
// A top-level window of the shell, the backend's PlatformWindow: its size
// and place from the window definition, the minimum size, close turned into a request the application
// may refuse, and its content (the web view) filling the client area.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "framework/platform_host.hpp"
#include "platform/win32/win32_content.hpp"

namespace tamo::platform::win32 {

struct WindowIcons {
    HICON large_icon = nullptr;  // owned by the caller, outliving the window
    HICON small_icon = nullptr;
};

class Win32Window final : public fw::PlatformWindow {
public:
    // Runs inside WM_DESTROY, after the host has had its Destroyed event.
    using OnDestroyed = std::function<void()>;

    // Creates the window hidden, fills it through `make_content`, then shows
    // it as the definition says. Fails, leaving no window, when the content
    // cannot be made.
    static Result<std::unique_ptr<Win32Window>> create(const fw::WindowConfig& config,
                                                       const std::vector<fw::PageScript>& scripts,
                                                       const ContentFactory& make_content, WindowIcons icons,
                                                       fw::WebviewHost& host, OnDestroyed on_destroyed);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND hwnd() const { return hwnd_; }

    bool alive() const override { return hwnd_ != nullptr; }
    Status show() override;
    Status hide() override;
    Status unminimize() override;
    Status focus() override;
    Result<bool> visible() const override;
    Result<bool> minimized() const override;
    Status destroy() override;
    Status navigate(const Url& url) override;
    Status evaluate_script(const std::string& script) override;
    Status show_own_page(const std::string& html) override;
    Status show_engine_lost(const fw::OwnPageText& words, const std::string& retry,
                            const std::string& reason) override;
    bool webview_pending() const override;
    Status recreate_engine() override;

private:
    Win32Window(const fw::WindowConfig& config, fw::WebviewHost& host, OnDestroyed on_destroyed);
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void report(fw::WindowEvent::Kind kind);
    void fit_content();

    int min_width_;
    int min_height_;
    DWORD style_;
    fw::WebviewHost& host_;
    bool reporting_ = true;  // false for a window that never became the application's
    OnDestroyed on_destroyed_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<WindowContent> content_;
};

}  // namespace tamo::platform::win32
