#pragma once
// Owners for the Windows handles the backend holds: each closes its handle
// with the one call that kind of handle needs.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <windows.h>

namespace tamo::platform::win32 {

template <class Handle, auto close>
struct HandleCloser {
    void operator()(Handle handle) const noexcept {
        if (handle != nullptr) close(handle);
    }
};

template <class Handle, auto close>
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<Handle>, HandleCloser<Handle, close>>;

inline void close_key(HKEY key) noexcept {
    RegCloseKey(key);
}
inline void close_kernel_handle(HANDLE handle) noexcept {
    CloseHandle(handle);
}
inline void free_local(void* memory) noexcept {
    LocalFree(memory);
}

using RegistryKey = UniqueHandle<HKEY, close_key>;
using KernelHandle = UniqueHandle<HANDLE, close_kernel_handle>;
using LocalMemory = UniqueHandle<void*, free_local>;

inline void release_and_close_mutex(HANDLE mutex) noexcept {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
inline void destroy_window(HWND window) noexcept {
    DestroyWindow(window);
}

// A mutex this thread owns: released, then closed.
using OwnedMutex = UniqueHandle<HANDLE, release_and_close_mutex>;
// A window of this thread (DestroyWindow works only there).
using WindowHandle = UniqueHandle<HWND, destroy_window>;

// A registered window class, unregistered on destruction. Destroy its
// windows first: a class with windows left cannot be unregistered.
class WindowClassRegistration {
public:
    WindowClassRegistration() = default;
    WindowClassRegistration(std::wstring name, HINSTANCE module) : name_(std::move(name)), module_(module) {}
    ~WindowClassRegistration() { reset(); }
    WindowClassRegistration(WindowClassRegistration&& other) noexcept
        : name_(std::move(other.name_)), module_(std::exchange(other.module_, nullptr)) {}
    WindowClassRegistration& operator=(WindowClassRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            name_ = std::move(other.name_);
            module_ = std::exchange(other.module_, nullptr);
        }
        return *this;
    }
    WindowClassRegistration(const WindowClassRegistration&) = delete;
    WindowClassRegistration& operator=(const WindowClassRegistration&) = delete;

    void reset() noexcept {
        if (module_ != nullptr) UnregisterClassW(name_.c_str(), module_);
        module_ = nullptr;
        name_.clear();
    }
    explicit operator bool() const noexcept { return module_ != nullptr; }

private:
    std::wstring name_;
    HINSTANCE module_ = nullptr;
};

}  // namespace tamo::platform::win32
