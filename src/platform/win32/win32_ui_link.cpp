/*
 * Carries tasks and quit requests to the thread that called create(). A posted task goes into
 * queue_, and wake() posts kRunPending; run_loop dispatches it to window_proc, which runs the
 * queue. Timers end in that same queue, while a quit travels as kQuit and becomes WM_QUIT. The
 * order of use is create(), open(), run_loop(), close().
 */
#include "platform/win32/win32_ui_link.hpp"

#include "framework/firewall.hpp"
#include "platform/win32/win32_error.hpp"

namespace tamo::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TamoUiDispatch";
constexpr UINT kRunPending = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;

}  // namespace

Result<std::unique_ptr<Win32UiLink>> Win32UiLink::create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32UiLink::window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected(last_os_error());
    }
    return std::unique_ptr<Win32UiLink>(new Win32UiLink());
}

Status Win32UiLink::open() {
    if (!on_ui_thread()) return fail("called off the UI thread");
    std::lock_guard lock(mutex_);
    if (closed_) return fail("the event loop has ended");
    if (window_ != nullptr) return {};
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return std::unexpected(last_os_error());
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    window_ = window;
    // Both land in this thread's queue, which the loop reads next.
    if (wake_wanted_ && PostMessageW(window_, kRunPending, 0, 0) == 0)
        return std::unexpected(last_os_error());
    wake_wanted_ = false;
    // A quit asked for before the window existed. It is posted after the wake-up, so the queue
    // gets its turn before the loop ends.
    if (exit_code_ && PostMessageW(window_, kQuit, 0, 0) == 0) return std::unexpected(last_os_error());
    return {};
}

Win32UiLink::Win32UiLink() : ui_thread_(GetCurrentThreadId()), queue_([this] { return wake(); }) {}

Win32UiLink::~Win32UiLink() {
    close();
}

// Without a window the wish is only noted and counts as success; open() then posts one message,
// however many wake-ups were asked for.
bool Win32UiLink::wake() {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (window_ == nullptr) {
        wake_wanted_ = true;
        return true;
    }
    return PostMessageW(window_, kRunPending, 0, 0) != 0;
}

Status Win32UiLink::post(std::function<void()> task) {
    return queue_.post(std::move(task));
}

// The code is stored only after the message is posted, so a failed post leaves room for another
// try. window_proc takes the same lock before it reads the code, so it cannot handle kQuit before
// the code is there.
Status Win32UiLink::quit(int code) {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("the event loop has ended");
    if (exit_code_) return {};
    if (window_ != nullptr && PostMessageW(window_, kQuit, 0, 0) == 0)
        return std::unexpected(last_os_error());
    exit_code_ = code;
    return {};
}

int Win32UiLink::run_loop() {
    MSG msg{};
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 stands for WM_QUIT and -1 for an error; a plain truth test would take -1 for a
        // message.
        if (got == 0 || got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::lock_guard lock(mutex_);
    return exit_code_.value_or(static_cast<int>(msg.wParam));
}

Status Win32UiLink::after(std::chrono::milliseconds delay, std::function<void()> task) {
    if (!on_ui_thread()) return fail("called off the UI thread");
    if (closed_ || window_ == nullptr) return fail("the event loop is not running");
    const UINT_PTR id = next_timer_++;
    // Raised to the shortest time SetTimer keeps, 10 ms: a delay of 3 ms or a negative one becomes
    // 10.
    const auto ms = delay.count() < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : delay.count();
    if (SetTimer(window_, id, static_cast<UINT>(ms), nullptr) == 0) return std::unexpected(last_os_error());
    // Storing the task after SetTimer is early enough: WM_TIMER is dispatched on this same thread,
    // so it cannot come in between.
    timers_.emplace(id, std::move(task));
    return {};
}

// window_ is emptied under the lock, so a later wake() or quit() finds closed_ set and posts
// nothing. Only the thread that made a window can destroy it, hence the thread test.
void Win32UiLink::close() {
    queue_.close();
    HWND window = nullptr;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        window = window_;
        window_ = nullptr;
    }
    // Its timers go with the window.
    if (window != nullptr && on_ui_thread()) DestroyWindow(window);
    if (on_ui_thread()) timers_.clear();
}

LRESULT CALLBACK Win32UiLink::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32UiLink*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == kRunPending) {
        fw::firewall("UI task", [self] { self->queue_.run_pending(); });
        return 0;
    }
    if (self != nullptr && message == WM_TIMER) {
        // Once only; the task goes the way of every other, through the queue.
        KillTimer(hwnd, wparam);
        // A WM_TIMER already queued can outlast KillTimer; its id is then gone from the map and it
        // does nothing.
        auto found = self->timers_.find(wparam);
        if (found != self->timers_.end()) {
            auto task = std::move(found->second);
            self->timers_.erase(found);
            (void)self->queue_.post(std::move(task));
        }
        return 0;
    }
    if (self != nullptr && message == kQuit) {
        int code = 0;
        {
            std::lock_guard lock(self->mutex_);
            code = self->exit_code_.value_or(0);
        }
        PostQuitMessage(code);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace tamo::platform::win32
