#pragma once
// Blocking-style reads and writes on a non-blocking stream socket, bounded by
// a deadline and interruptible through a wake-up descriptor.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tamo::platform::gtk {

using Deadline = std::chrono::steady_clock::time_point;

enum class Io {
    Done,
    Closed,  // the peer closed before all bytes moved
    TimedOut,
    Stopped,  // the wake-up descriptor became readable
    Failed,
};

// `wake_fd` < 0: none.
Io read_exact(int fd, char* buffer, std::size_t size, Deadline deadline, int wake_fd = -1);
Io write_all(int fd, std::string_view bytes, Deadline deadline, int wake_fd = -1);

// The user of the process at the other end of a connected Unix socket.
std::optional<uid_t> peer_uid(int fd);

}  // namespace tamo::platform::gtk
