#pragma once
// The way to the UI thread on Windows: the framework's queue, woken by a
// message to a message-only window that belongs to the UI thread. Every post
// is checked: a message that cannot be posted (the window is gone, the
// thread's queue is full) fails the post, and the task is not run.
//
// The window is made only when the loop is about to run: a start that hands
// over to the running instance and ends creates no window at all. Until
// then posts and quits are kept and take effect once it exists.
#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"
#include "framework/ui_queue.hpp"

namespace tamo::platform::win32 {

class Win32UiLink {
public:
    // Call on the UI thread: it becomes the thread that runs the queue.
    static Result<std::unique_ptr<Win32UiLink>> create();
    // UI thread: makes the window; what was posted before then is woken.
    Status open();
    ~Win32UiLink();
    Win32UiLink(const Win32UiLink&) = delete;
    Win32UiLink& operator=(const Win32UiLink&) = delete;

    bool on_ui_thread() const { return GetCurrentThreadId() == ui_thread_; }

    // Any thread.
    Status post(std::function<void()> task);
    // Any thread: asks the loop to end with `code` (the first request wins).
    Status quit(int code);

    // UI thread: the message loop. Returns the code of the first quit.
    int run_loop();

    // UI thread, once open: `task` is posted to the queue once `delay` has
    // passed, unless the link has closed by then.
    Status after(std::chrono::milliseconds delay, std::function<void()> task);

    // No more posts or quits; the window is destroyed.
    void close();

private:
    Win32UiLink();
    bool wake();
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    DWORD ui_thread_ = 0;
    fw::UiQueue queue_;
    std::mutex mutex_;  // guards window_ against close() during a post
    HWND window_ = nullptr;
    bool closed_ = false;
    bool wake_wanted_ = false;  // a wake-up asked for before the window existed
    std::optional<int> exit_code_;
    // The timers' tasks by their ids (UI thread only).
    std::map<UINT_PTR, std::function<void()>> timers_;
    UINT_PTR next_timer_ = 1;
};

}  // namespace tamo::platform::win32
