#pragma once
// The shell's own page when there is no engine to show it in: the browser
// process went and the web view could not be made again. The window draws
// it itself (a child window with the words and a "try again" button) in the
// place of the web view, so the shell keeps running and the user can ask
// for another try. UI thread only.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace tamo::platform::win32 {

class EngineLostPage {
public:
    // Covers the client area of `parent`; `on_retry` runs when the button
    // is pressed.
    static Result<std::unique_ptr<EngineLostPage>> show(HWND parent, const std::wstring& heading,
                                                        const std::wstring& text, const std::wstring& retry,
                                                        std::function<void()> on_retry);
    ~EngineLostPage();
    EngineLostPage(const EngineLostPage&) = delete;
    EngineLostPage& operator=(const EngineLostPage&) = delete;

    void resize(const RECT& client);

    // The page window's class, which tests look for.
    static const wchar_t* class_name();

private:
    EngineLostPage() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void layout();

    HWND page_ = nullptr;
    HWND words_ = nullptr;
    HWND button_ = nullptr;
    std::function<void()> on_retry_;
};

}  // namespace tamo::platform::win32
