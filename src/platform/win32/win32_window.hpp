#pragma once
// A top-level window of the shell: its size and place from the window
// definition, the minimum size, close turned into a request the application
// may refuse, and its content (the web view) filling the client area.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "framework/platform.hpp"
#include "platform/win32/win32_content.hpp"
#include "platform/win32/win32_host_sink.hpp"

namespace tamo::platform::win32 {

struct WindowIcons {
    HICON large_icon = nullptr;  // owned by the caller, outliving the window
    HICON small_icon = nullptr;
};

class Win32Window {
public:
    using OnDestroyed = std::function<void(const std::string& label)>;

    // Creates the window hidden, fills it through `make_content`, then shows
    // it as the definition says. Fails, leaving no window, when the content
    // cannot be made.
    static Result<std::unique_ptr<Win32Window>> create(const fw::WindowConfig& config,
                                                       const std::vector<fw::PageScript>& scripts,
                                                       const ContentFactory& make_content, WindowIcons icons,
                                                       HostSink& host, OnDestroyed on_destroyed);
    ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    bool alive() const { return hwnd_ != nullptr; }
    HWND hwnd() const { return hwnd_; }
    WindowContent* content() const { return content_.get(); }

    void show();
    void hide();
    void unminimize();
    Status focus();
    bool visible() const;
    bool minimized() const;
    void destroy();

private:
    Win32Window(const fw::WindowConfig& config, HostSink& host, OnDestroyed on_destroyed);
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void report(fw::WindowEvent::Kind kind);
    void fit_content();

    std::string label_;
    int min_width_;
    int min_height_;
    DWORD style_;
    HostSink& host_;
    OnDestroyed on_destroyed_;
    HWND hwnd_ = nullptr;
    std::unique_ptr<WindowContent> content_;
};

}  // namespace tamo::platform::win32
