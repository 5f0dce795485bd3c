#pragma once
// Single instance on Windows. The running instance holds the named mutex
// "<id>-sim" and a hidden hand-over window (class "<id>-sic", title
// "<id>-siw"); a later start finds that window and sends its hand-over to it
// as WM_COPYDATA, which blocks until the running instance has handled it.
//
// claim(): the mutex is new -> register the class, create the window ->
// Running. The mutex exists and the window is found -> Later, when that
// window's process runs as our user; another user's window (or one whose
// user cannot be told) is an error and gets nothing. The mutex
// exists without a window (the running instance is starting or quitting)
// -> Separate.
//
// Everything here runs on the UI thread: the window belongs to the thread
// that claimed, and its messages arrive only while that thread dispatches.
// The names carry no namespace prefix, so they are per logon session.
#include <string>
#include <string_view>

#include <windows.h>

#include "deeplink/single_instance.hpp"
#include "platform/win32/win32_handles.hpp"

namespace tamo::platform::win32 {

class Win32InstanceChannel final : public deeplink::InstanceChannel {
public:
    // `application_id` in UTF-8; the object names are derived from it.
    explicit Win32InstanceChannel(std::string_view application_id);
    ~Win32InstanceChannel() override;
    Win32InstanceChannel(const Win32InstanceChannel&) = delete;
    Win32InstanceChannel& operator=(const Win32InstanceChannel&) = delete;

    Result<deeplink::InstanceRole> claim(OnMessage on_message) override;
    // Sends exactly the bytes of `message` (an encoded hand-over ends with its
    // own NUL) with the tag as dwData and cbData its length. The answer is
    // not looked at: a refused hand-over ends the start all the same.
    Status send(unsigned long tag, std::string_view message) override;
    // Destroys the window, unregisters the class, gives the mutex back. Safe
    // to call more than once.
    void release() override;

    const std::wstring& mutex_name() const { return mutex_name_; }
    const std::wstring& class_name() const { return class_name_; }
    const std::wstring& window_name() const { return window_name_; }

private:
    Status create_window(OnMessage on_message);

    std::wstring mutex_name_;
    std::wstring class_name_;
    std::wstring window_name_;
    bool claimed_ = false;  // one claim per channel

    // Running instance. Destroyed in reverse order: window, class, mutex.
    OwnedMutex mutex_;
    WindowClassRegistration class_;
    WindowHandle window_;

    HWND running_window_ = nullptr;  // a later start's receiver
};

}  // namespace tamo::platform::win32
