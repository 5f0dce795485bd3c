#pragma once
// Owners for the Windows handles the backend holds: each closes its handle
// with the one call that kind of handle needs.
#include <memory>
#include <type_traits>

#include <windows.h>

namespace tamo::win32 {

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

}  // namespace tamo::win32
