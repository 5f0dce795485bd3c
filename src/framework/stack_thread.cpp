// POSIX threads: native on Linux, winpthreads under mingw-w64's posix model.
#include "framework/stack_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace tamo::fw {
namespace {

Error thread_error(int code) {
    return Error{std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"};
}

// pthread_create takes a plain function with one pointer, so the callable travels as that pointer
// and is called through it, not copied.
void* trampoline(void* arg) {
    const auto& work = *static_cast<const std::function<void()>*>(arg);
    work();
    return nullptr;
}

}  // namespace

Status run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(thread_error(rc));
    // Set up only once the init has succeeded, so each later return destroys the attributes
    // exactly once.
    struct AttrGuard {
        pthread_attr_t* a;
        ~AttrGuard() { pthread_attr_destroy(a); }
    } guard{&attr};
    // A size below the system's minimum is refused here, before any thread exists.
    if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0)
        return std::unexpected(thread_error(rc));

    pthread_t thread;
    auto* arg = const_cast<std::function<void()>*>(&work);
    if (int rc = pthread_create(&thread, &attr, trampoline, arg); rc != 0)
        return std::unexpected(thread_error(rc));
    // The thread uses the caller's `work` by address, so returning before it ends would leave that
    // pointer dangling.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace tamo::fw
