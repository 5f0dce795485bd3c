// A process for the fatal-stop tests: `fatal TEXT` stops with TEXT, `exit N`
// leaves at once with status N, `exe` prints its own path. Exit handlers and
// an unhandled-exception filter announce themselves on standard error, so
// that a test sees whether they ran.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/fatal.hpp"
#include "platform/win32/win32_paths.hpp"

namespace {

LONG WINAPI filter(EXCEPTION_POINTERS*) {
    std::fputs("filter ran\n", stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

struct Global {
    ~Global() { std::fputs("destructor ran\n", stderr); }
} global;

}  // namespace

int main(int argc, char** argv) {
    std::atexit([] { std::fputs("atexit ran\n", stderr); });
    SetUnhandledExceptionFilter(filter);
    if (argc == 3 && std::strcmp(argv[1], "fatal") == 0) tamo::fw::fatal_stop(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) tamo::fw::immediate_exit(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], "exe") == 0) {
        std::fputs(tamo::platform::win32::executable_path().value_or("?").c_str(), stdout);
        return 0;
    }
    return 64;
}
