#include "platform/gtk/gtk_socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tamo::platform::gtk {
namespace {

// Waits until `fd` is ready for `events`.
Io wait_for(int fd, short events, Deadline deadline, int wake_fd) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Io::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
        const int n =
            ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Io::Failed;
        }
        if (wake_fd >= 0 && fds[1].revents != 0) return Io::Stopped;
        if (fds[0].revents != 0) return Io::Done;
    }
}

}  // namespace

Io read_exact(int fd, char* buffer, std::size_t size, Deadline deadline, int wake_fd) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, buffer + got, size - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return Io::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno == ECONNRESET ? Io::Closed : Io::Failed;
        if (const Io w = wait_for(fd, POLLIN, deadline, wake_fd); w != Io::Done) return w;
    }
    return Io::Done;
}

Io write_all(int fd, std::string_view bytes, Deadline deadline, int wake_fd) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EPIPE || errno == ECONNRESET) return Io::Closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
        if (const Io w = wait_for(fd, POLLOUT, deadline, wake_fd); w != Io::Done) return w;
    }
    return Io::Done;
}

std::optional<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

}  // namespace tamo::platform::gtk
