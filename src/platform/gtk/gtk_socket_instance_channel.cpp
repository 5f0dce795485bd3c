/*
 * Settles over a Unix socket which start is the running instance, and carries a later start's
 * message to it. Under a file lock, claim() either binds the socket and starts a receiver thread,
 * or connects to whoever holds the address and keeps a greeted connection for send(). The receiver
 * serves one connection at a time: greeting out, frame in, message handled through the posted
 * task, acknowledgement out. Receiver and tasks share one state object, and release() ends their
 * waits through its stopping flag and a wake pipe.
 */
#include "platform/gtk/gtk_socket_instance_channel.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/firewall.hpp"
#include "platform/gtk/gtk_instance_frame.hpp"
#include "platform/gtk/gtk_os_error.hpp"
#include "platform/gtk/gtk_socket_io.hpp"

namespace tamo::platform::gtk {

using deeplink::InstanceRole;
using Clock = std::chrono::steady_clock;

// Owned jointly by the channel, the receiver and the posted tasks, so a task that runs after the
// channel is gone still finds the mutex and sees `stopping`.
struct SocketInstanceChannel::Shared {
    std::mutex mutex;
    // Signalled when a delivery is done and when release() begins.
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    OnMessage on_message;  // set before the receiver starts, then only read
};

namespace {

using Shared = SocketInstanceChannel::Shared;
// Later starts queue here while the receiver is busy with one connection.
constexpr int kBacklog = 16;

// Held while a start decides its role.
class ClaimLock {
public:
    // Waits without a limit until the other start has let go. The lock file is left on disk
    // afterwards: if it were removed, two starts could each lock a different file of the same
    // name.
    static Result<ClaimLock> take(const std::filesystem::path& path) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return fail_os(errno);
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) return fail_os(errno);
        }
        return ClaimLock(std::move(fd));
    }

private:
    explicit ClaimLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;  // closing it drops the lock
};

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& p = path.native();
    if (p.size() >= sizeof addr.sun_path) return fail("the instance socket path is too long: " + p);
    // The extra byte is the closing NUL, for which the size check above left room.
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return addr;
}

// One delivery: done once the posted task has run, or was dropped unrun.
struct Completion {
    explicit Completion(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    // May run twice for one delivery, from the task and from its guard; the second call changes
    // nothing.
    void fire() {
        {
            std::lock_guard lock(shared->mutex);
            done = true;
        }
        shared->changed.notify_all();
    }
    std::shared_ptr<Shared> shared;
    bool done = false;  // guarded by shared->mutex
};

// Reports the delivery as over when the last copy of the task goes away, which covers a queue that
// drops it unrun. std::function needs copyable captures, so the task's copies share one guard
// through a shared_ptr.
class FireOnDestroy {
public:
    explicit FireOnDestroy(std::shared_ptr<Completion> c) : completion_(std::move(c)) {}
    ~FireOnDestroy() { completion_->fire(); }
    FireOnDestroy(const FireOnDestroy&) = delete;
    FireOnDestroy& operator=(const FireOnDestroy&) = delete;

private:
    std::shared_ptr<Completion> completion_;
};

// Posts the message to the UI thread and waits until it has been handled.
// False when the channel is being released.
bool deliver(const std::shared_ptr<Shared>& shared, const SocketInstanceChannel::Post& post,
             unsigned long tag, std::string message) {
    auto completion = std::make_shared<Completion>(shared);
    auto guard = std::make_shared<FireOnDestroy>(completion);
    std::function<void()> task = [shared, tag, message = std::move(message), guard,
                                  completion_of_task = completion] {
        // The hand-over is over for the sender either way.
        if (!shared->stopping.load() && shared->on_message) {
            firewall("later start's hand-over", [&] { shared->on_message(tag, message); });
        }
        // Fired here and not left to the guard, since a queue may keep the task object for a while
        // after running it.
        completion_of_task->fire();
    };
    // From here only the task holds the guard. A reference kept in this function would stop a
    // dropped task from ever ending the wait below.
    guard.reset();
    // A failed post drops the task, which counts as handled.
    firewall("later start's hand-over", [&] {
        // With no post function, the message is handled right here on the receiver's thread.
        if (post) {
            post(std::move(task));
        } else {
            task();
        }
    });
    // A moved-from function may still hold its target, and the direct call above leaves it in
    // place, so the guard's last local owner is cleared explicitly.
    task = nullptr;
    std::unique_lock lock(shared->mutex);
    // Stopping must end this wait too: if release() runs on the thread that handles the tasks, its
    // join() would otherwise wait for a task that can no longer run.
    shared->changed.wait(lock, [&] { return completion->done || shared->stopping.load(); });
    return completion->done && !shared->stopping.load();
}

void serve_connection(int conn, int wake, const std::shared_ptr<Shared>& shared,
                      const SocketInstanceChannel::Post& post, const SocketChannelOptions& options) {
    if (peer_uid(conn) != options.user) return;
    // One deadline covers greeting, header and body together, so a slow sender cannot stretch it
    // by sending a little at a time. Every early return closes the connection without an
    // acknowledgement, which send() reports as a failure.
    const Deadline deadline = Clock::now() + options.read_timeout;
    const char greeting = static_cast<char>(kGreetingByte);
    if (write_all(conn, {&greeting, 1}, deadline, wake) != Io::Done) return;

    char header[kFrameHeaderSize];
    if (read_exact(conn, header, sizeof header, deadline, wake) != Io::Done) return;
    const FrameHeader h = decode_frame_header({header, sizeof header});
    // Tested before the buffer is made, so the length in a header cannot force a huge allocation.
    if (h.length > kMaxMessageSize) return;
    std::string message(h.length, '\0');
    if (read_exact(conn, message.data(), message.size(), deadline, wake) != Io::Done) return;

    if (!deliver(shared, post, h.tag, std::move(message))) return;
    // Sent only after the message was handled, and with a fresh deadline, as the wait for the UI
    // thread may have used up the first.
    const char ack = static_cast<char>(kAckByte);
    (void)write_all(conn, {&ack, 1}, Clock::now() + options.read_timeout, wake);
}

// Both descriptors are borrowed from the channel, which has to join this thread before closing
// them.
void receive_loop(int listener, int wake, std::shared_ptr<Shared> shared, SocketInstanceChannel::Post post,
                  SocketChannelOptions options) {
    // Out of memory on this thread: later starts will see no greeting and
    // run on their own.
    firewall("the instance channel's receiver", [&] {
        while (true) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the listener, so a release wins over a connection that is already
            // waiting.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            UniqueFd conn(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!conn) {
                // The connection stays pending, so poll() would return at once again. The 100 ms
                // pause waits on the wake pipe, which lets release() cut it short.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of resources: give it a moment instead of spinning.
                    pollfd w{wake, POLLIN, 0};
                    if (::poll(&w, 1, 100) > 0) return;
                }
                continue;
            }
            serve_connection(conn.get(), wake, shared, post, options);
        }
    });
}

}  // namespace

SocketChannelOptions default_socket_channel_options() {
    return SocketChannelOptions{::getuid()};
}

// Touches nothing on disk. `lock_path_` is built from `path_`, so `path_` has to be declared
// before it in the class.
SocketInstanceChannel::SocketInstanceChannel(std::filesystem::path socket_path, Post post,
                                             SocketChannelOptions options)
    : path_(std::move(socket_path)),
      lock_path_(path_.native() + ".lock"),
      post_(std::move(post)),
      options_(options),
      shared_(std::make_shared<Shared>()) {}

SocketInstanceChannel::~SocketInstanceChannel() {
    release();
}

Result<InstanceRole> SocketInstanceChannel::claim(OnMessage on_message) {
    if (claimed_) return fail("the instance channel was claimed already");
    // Set before any step that can fail, so a failed claim cannot be tried again on the same
    // object.
    claimed_ = true;
    shared_->on_message = std::move(on_message);
    // Held until this function returns, so another start can look at the socket only once this one
    // is listening or has its answer.
    auto lock = ClaimLock::take(lock_path_);
    if (!lock) return std::unexpected(lock.error());
    return listen_or_connect();
}

// After a crash, round 0 finds the address taken, is refused and removes the file; round 1 then
// binds and becomes Running. If the second round settles nothing either, this start runs
// separately.
Result<InstanceRole> SocketInstanceChannel::listen_or_connect() {
    // A second round only after a stale socket was removed.
    for (int round = 0; round < 2; ++round) {
        auto bound = bind_and_listen();
        if (!bound) return std::unexpected(bound.error());
        if (*bound) {
            if (auto started = start_receiver(); !started) return std::unexpected(started.error());
            return InstanceRole::Running;
        }
        auto role = connect_to_running();
        if (!role) return std::unexpected(role.error());
        if (*role) return **role;
    }
    return InstanceRole::Separate;
}

Result<bool> SocketInstanceChannel::bind_and_listen() {
    auto addr = socket_address(path_);
    if (!addr) return std::unexpected(addr.error());
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) return fail_os(errno);
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        // A bind fails this way for a leftover file as well as for a live instance; only
        // connecting can tell them apart.
        if (errno == EADDRINUSE) return false;
        return fail_os(errno);
    }
    struct stat st {};
    // The mode is narrowed before listen(), as connections are refused until then. The lstat()
    // records which file is ours.
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(sock.get(), kBacklog) != 0 ||
        ::lstat(path_.c_str(), &st) != 0) {
        const int err = errno;
        ::unlink(path_.c_str());
        return fail_os(err);
    }
    // Device and inode let release() recognise this very file, even if another one has taken the
    // path since.
    socket_dev_ = st.st_dev;
    socket_ino_ = st.st_ino;
    listener_ = std::move(sock);
    return true;
}

// Empty: the socket was stale and has been removed.
Result<std::optional<InstanceRole>> SocketInstanceChannel::connect_to_running() {
    auto answer = connect_and_greet();
    if (!answer) return std::unexpected(answer.error());
    switch (*answer) {
        case Answer::Greeted:
            return InstanceRole::Later;
        case Answer::Absent:
            return std::nullopt;  // its owner just removed it
        case Answer::Stale:
            // Nobody listens: an instance crashed and left its socket.
            if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return fail_os(errno);
            return std::nullopt;
        // Something holds the address but gave no proper greeting, so its socket is left alone.
        case Answer::Unreachable:
            break;
    }
    return InstanceRole::Separate;
}

// Reuses the connection that claim() left. send() uses it up, so a call after that connects anew.
Result<bool> SocketInstanceChannel::reach() {
    if (connection_) return true;
    auto answer = connect_and_greet();
    if (!answer) return std::unexpected(answer.error());
    return *answer == Answer::Greeted;
}

// On Greeted, the connection is kept for send().
Result<SocketInstanceChannel::Answer> SocketInstanceChannel::connect_and_greet() {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) return Answer::Absent;
        return fail_os(errno);
    }
    // An error and not Stale, so that a foreign file is never unlinked.
    if (!S_ISSOCK(st.st_mode)) return fail(path_.string() + " is in the way and is not a socket");

    auto addr = socket_address(path_);
    if (!addr) return std::unexpected(addr.error());
    // Left blocking for now, because the send timeout below only bounds a blocking connect().
    UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock) return fail_os(errno);
    // Bounds the wait when the running instance's backlog is full.
    const auto ms = options_.greeting_timeout.count();
    // 2500 ms becomes 2 s and 500000 µs.
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    (void)::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
        switch (errno) {
            // The file is there but nobody listens; this is the one answer that lets the caller
            // remove it.
            case ECONNREFUSED:
                return Answer::Stale;
            // A full backlog ends the timed connect() this way: the instance is alive, so its
            // socket must stay.
            case EAGAIN:
            case EINPROGRESS:
            case ETIMEDOUT:
            case EACCES:
            case EPERM:
                return Answer::Unreachable;
            default:
                return fail_os(errno);
        }
    }
    if (::fcntl(sock.get(), F_SETFL, O_NONBLOCK) != 0) return fail_os(errno);
    if (peer_uid(sock.get()) != options_.user) return Answer::Unreachable;
    char greeting = 0;
    // The kernel completes connect() before anyone accepts, so only the greeting shows that a
    // receiver is at work.
    if (read_exact(sock.get(), &greeting, 1, Clock::now() + options_.greeting_timeout) != Io::Done ||
        static_cast<unsigned char>(greeting) != kGreetingByte) {
        return Answer::Unreachable;
    }
    connection_ = std::move(sock);
    return Answer::Greeted;
}

Status SocketInstanceChannel::start_receiver() {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int err = errno;
        // The socket is bound and listening by now, so a failure has to take it down again, or
        // later starts would connect to nobody.
        release();
        return fail_os(err);
    }
    wake_read_.reset(pipe_fds[0]);
    wake_write_.reset(pipe_fds[1]);
    try {
        receiver_ = std::thread(receive_loop, listener_.get(), wake_read_.get(), shared_, post_, options_);
    } catch (const std::system_error& e) {
        release();
        return fail(std::string("unable to start the instance receiver: ") + e.what());
    }
    return {};
}

Status SocketInstanceChannel::send(unsigned long tag, std::string_view message) {
    if (!connection_) return fail("no running instance to hand over to");
    // Moved into a local, so the connection closes on return and serves one message, whether or
    // not it got through.
    const UniqueFd conn = std::move(connection_);
    auto frame = encode_frame(tag, message);
    if (!frame) return std::unexpected(frame.error());
    if (write_all(conn.get(), *frame, Clock::now() + options_.read_timeout) != Io::Done) {
        return fail("the running instance did not take the hand-over");
    }
    char ack = 0;
    // Has its own limit, counted from the end of the write, because the answer waits for the UI
    // thread to handle the message.
    const Io answer = read_exact(conn.get(), &ack, 1, Clock::now() + options_.ack_timeout);
    if (answer == Io::TimedOut) return fail("the running instance did not answer the hand-over");
    if (answer != Io::Done || static_cast<unsigned char>(ack) != kAckByte) {
        return fail("the running instance did not take the hand-over");
    }
    return {};
}

// May run more than once, as after a failed start and again from the destructor: the thread and
// listener steps are skipped when there is nothing left to end.
void SocketInstanceChannel::release() {
    {
        std::lock_guard lock(shared_->mutex);
        // Set under the mutex, so deliver() cannot test the flag, miss the change and then go to
        // sleep.
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    if (receiver_.joinable()) {
        // receive_loop() does not read this byte, so the pipe stays readable and its next poll
        // also sees the stop.
        const char wake = 1;
        (void)!::write(wake_write_.get(), &wake, 1);
        // Joined before the descriptors are closed, or the thread could poll a number already
        // reused for something else.
        receiver_.join();
    }
    if (listener_) {
        // Removed while still listening: no start can take it for stale
        // before it is gone. Only our own socket is removed.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_) {
            ::unlink(path_.c_str());
        }
        listener_.reset();
    }
    wake_read_.reset();
    wake_write_.reset();
    connection_.reset();
}

}  // namespace tamo::platform::gtk
