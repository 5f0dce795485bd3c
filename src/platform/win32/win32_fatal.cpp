// The fatal stop on Windows: the message goes to standard error, then the
// process ends through the system's fast-fail, which runs no exception
// filter, no handler and no DLL detach, and reports STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409) with the code FAST_FAIL_FATAL_APP_EXIT to the error reporting.
//
// This file stands in for the framework's portable fatal.cpp and
// immediate_exit.cpp in the win32 build.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include <windows.h>

#include "framework/fatal.hpp"

namespace tamo::fw {
namespace {

// The __fastfail intrinsic, which mingw-w64 does not provide: on x86-64 it
// is "int 0x29" with the code in ecx.
[[noreturn]] void fast_fail(unsigned int code) {
    asm volatile("int $0x29" : : "c"(code) : "memory");
    __builtin_unreachable();
}

// Straight to the handle: the C runtime's text mode would turn "\n" into
// "\r\n", and its buffer may hold output of a thread that is mid-write.
void write_error(std::string_view text) {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;  // a GUI process may have none
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!WriteFile(err, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

}  // namespace

// STATUS_STACK_BUFFER_OVERRUN, which the system reports for every fast-fail.
const int kFatalExitStatus = static_cast<int>(0xC0000409U);

void fatal_stop(std::string_view message) {
    write_error(message);
    write_error("\n");
    fast_fail(FAST_FAIL_FATAL_APP_EXIT);
}

void immediate_exit(int status) {
    std::fflush(nullptr);
    // At once: no other thread runs on, and no DLL sees a detach.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // TerminateProcess on the own process does not return; should it ever,
    // the fast-fail still ends the process without clean-up.
    fast_fail(FAST_FAIL_FATAL_APP_EXIT);
}

}  // namespace tamo::fw
