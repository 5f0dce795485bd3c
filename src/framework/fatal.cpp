/*
 * Puts a last message on stderr, then ends the process through immediate_exit.
 */
#include "framework/fatal.hpp"

#include <cstdio>

namespace tamo::fw {

const int kFatalExitStatus = 7;

void fatal_stop(std::string_view message) {
    // Written by length, since a string_view need not be null-terminated.
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    immediate_exit(kFatalExitStatus);
}

}  // namespace tamo::fw
