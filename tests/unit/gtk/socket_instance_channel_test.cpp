// The single-instance channel on a Unix socket, two channels in one process:
// roles, byte-exact delivery, the ack after the UI thread ran the message,
// stale and foreign sockets, malformed connections, other users, release.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deeplink/single_instance.hpp"
#include "platform/gtk/gtk_instance_frame.hpp"
#include "platform/gtk/gtk_socket_instance_channel.hpp"
#include "platform/gtk/gtk_unique_fd.hpp"
#include "temp_dir.hpp"

namespace tamo::platform::gtk {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using deeplink::InstanceRole;

// Records what the running instance delivers. The mutex is needed because delivery may happen on
// another thread than the test that reads the list.
struct Inbox {
    std::mutex mutex;
    std::vector<std::pair<unsigned long, std::string>> messages;

    // The callback keeps a pointer to this Inbox, so the Inbox must outlive every channel that
    // holds it. The fixture ensures this: the inbox is a member, the channels are locals of the
    // test body.
    deeplink::InstanceChannel::OnMessage receiver() {
        return [this](unsigned long tag, std::string_view m) {
            std::lock_guard lock(mutex);
            // The view is copied with its length, so NULs inside or at the end of a message are
            // kept and can be compared.
            messages.emplace_back(tag, std::string(m));
        };
    }
    std::vector<std::pair<unsigned long, std::string>> taken() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

// Stands in for the UI thread: tasks wait until the test runs them.
class TaskQueue {
public:
    // The returned function refers to this queue, so the queue must be declared before the channel
    // that posts to it.
    SocketInstanceChannel::Post poster() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            arrived_.notify_all();
        };
    }
    // Blocks until a task has been posted and hands it back without running it, so the test
    // decides when, or whether, it runs. There is no time limit: if nothing is ever posted, the
    // test hangs here.
    std::function<void()> next() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return !tasks_.empty(); });
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        return task;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

sockaddr_un address_of(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // One byte less than the array is copied into a zeroed structure, so the path always ends in a
    // NUL.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    return addr;
}

UniqueFd raw_socket() {
    return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// Bound (and optionally listening), never accepting.
UniqueFd bind_at(const std::filesystem::path& path, bool listen) {
    UniqueFd s = raw_socket();
    const auto addr = address_of(path);
    // Binding creates the socket file. Closing the descriptor later does not remove it, which is
    // how the tests make a stale socket.
    EXPECT_EQ(::bind(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0)
        << std::strerror(errno);
    // Without listen, a connection to the path is refused. With it, the kernel completes
    // connections although nobody accepts them.
    if (listen) {
        EXPECT_EQ(::listen(s.get(), 4), 0);
    }
    return s;
}

// A client that speaks the wire format by hand. Returns what the running
// instance answered after `bytes`: "ack", "closed" (no answer), or
// "no greeting".
std::string raw_exchange(const std::filesystem::path& path, const std::string& bytes) {
    UniqueFd s = raw_socket();
    const auto addr = address_of(path);
    if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return "no connection";
    char c = 0;
    // The running instance speaks first. Its greeting byte has to arrive before anything is sent,
    // so a peer dropped at once shows up here and not as a failed send.
    if (::recv(s.get(), &c, 1, MSG_WAITALL) != 1 || static_cast<unsigned char>(c) != kGreetingByte) {
        return "no greeting";
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test program.
    if (!bytes.empty() && ::send(s.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return "closed";
    ::shutdown(s.get(), SHUT_WR);
    // Only the writing side was shut down. That tells the other end no more bytes will come, so a
    // message shorter than stated ends there, while its answer can still be read here.
    const ssize_t n = ::recv(s.get(), &c, 1, MSG_WAITALL);
    return n == 1 && static_cast<unsigned char>(c) == kAckByte ? "ack" : "closed";
}

// Builds the header without encode_frame, so a test can state a length that does not match the
// payload or is above the cap. Each value goes out lowest byte first: length 10 becomes 0a 00 00
// 00.
std::string header(std::uint32_t tag, std::uint32_t length) {
    std::string h;
    for (const std::uint32_t v : {tag, length}) {
        for (int shift = 0; shift < 32; shift += 8) h += static_cast<char>((v >> shift) & 0xff);
    }
    return h;
}

// All channels of a test share one socket path, so the order of their claims decides the roles:
// the first becomes Running and later ones find it there.
class ChannelTest : public ::testing::Test {
protected:
    // With the default null `post` there is no UI queue in between, so a message can be handled
    // and acknowledged without the test running any task.
    std::unique_ptr<SocketInstanceChannel> channel(
        SocketInstanceChannel::Post post = nullptr,
        SocketChannelOptions options = default_socket_channel_options()) {
        return std::make_unique<SocketInstanceChannel>(socket, std::move(post), options);
    }
    // Hands `message` over from a new start; empty: it became Running or failed.
    Status hand_over(const std::string& message, unsigned long tag = 1542) {
        auto later = channel();
        // No receiver is passed because this channel is meant to send. Any role but Later is
        // turned into an error naming the role, so a test cannot mistake a start that ran by
        // itself for a handover.
        auto role = later->claim(nullptr);
        if (!role) return std::unexpected(role.error());
        if (*role != InstanceRole::Later) return fail("role " + std::to_string(static_cast<int>(*role)));
        return later->send(tag, message);
    }

    testing::TempDir dir;
    // Initialised from `dir`, so it has to stay declared after it.
    std::filesystem::path socket = dir / "ru.tamoapp.tamo.sock";
    Inbox inbox;
};

TEST_F(ChannelTest, FirstStartRunsAndLaterStartsHandOverExactBytes) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);

    struct stat st {};
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may read or write the socket, whatever the umask of the process.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The s suffix matters: without it a literal would be cut at its first NUL and the case would
    // test nothing about NULs.
    const std::vector<std::pair<unsigned long, std::string>> sent{
        {1542, "/home/me|/usr/bin/tamo|tamo://chat/abc\0"s},
        {1542, "no terminating NUL"},
        {1542, "a\0b\0c\0"s},  // the receiver sees every stated byte
        {1542, ""},
        {1542, "\xff\xfe|bad utf-8\0"s},
        {7, "another kind of message\0"s},
        {0xffffffffUL, "largest tag"},
        {1542, std::string(kMaxMessageSize, 'x')},
    };
    // Each handover returns only after its ack, so the messages arrive one by one and the inbox
    // can be compared with `sent` in order.
    for (const auto& [tag, message] : sent) {
        auto done = hand_over(message, tag);
        EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message);
    }
    EXPECT_EQ(inbox.taken(), sent);
}

TEST_F(ChannelTest, SendRefusesWhatTheWireCannotCarry) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    // The handover gets the Later role first and then fails in send, so these two cases also leave
    // a connection on which no message came.
    EXPECT_FALSE(hand_over(std::string(kMaxMessageSize + 1, 'x')).has_value());
    EXPECT_FALSE(hand_over("x", 0x100000000UL).has_value());
    EXPECT_TRUE(inbox.taken().empty());
    // Refused sends leave the running instance serving.
    EXPECT_TRUE(hand_over("ok").has_value());
    EXPECT_EQ(inbox.taken().size(), 1u);
}

TEST_F(ChannelTest, WorksWithTheSingleInstanceRule) {
    std::vector<std::string> log;
    deeplink::SingleInstance first(
        std::make_unique<SocketInstanceChannel>(socket, nullptr), [&](const deeplink::Handover& handover) {
            const auto& args = handover.args;
            log.push_back(handover.working_directory + " " + std::to_string(args.size()) + " " + args.back());
        });
    // False means this process should go on as the running one; true, as for `second` below, means
    // its arguments were handed over and it can exit.
    ASSERT_EQ(first.start("/home/me", std::vector<std::string>{"/usr/bin/tamo"}), false);

    deeplink::SingleInstance second(std::make_unique<SocketInstanceChannel>(socket, nullptr), nullptr);
    EXPECT_EQ(second.start("/tmp", std::vector<std::string>{"/usr/bin/tamo", "tamo://join/Xy_1"}), true);
    // Working directory, argument count and last argument of the second start. The log can be read
    // without a lock because start returned after the ack, which follows the handler.
    EXPECT_EQ(log, std::vector<std::string>{"/tmp 2 tamo://join/Xy_1"});
}

// The launcher's look before it loads the shell: it hands over only to an
// instance that answers, and otherwise never takes the running role, makes
// no socket and removes none (the shell's own claim replaces a stale one).
TEST_F(ChannelTest, AHandOverWithoutClaimReachesOnlyARunningInstance) {
    enum class There { Nothing, RunningInstance, StaleSocket, SilentListener };
    struct Case {
        const char* name;
        There there;
        bool handed_over;
    };
    const Case cases[] = {
        {"nothing", There::Nothing, false},
        {"a running instance", There::RunningInstance, true},
        {"a socket nobody listens on", There::StaleSocket, false},
        {"a listener that never greets", There::SilentListener, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale and silent cases leave their socket file behind, and the next case must start
        // from an empty path.
        std::filesystem::remove(socket);
        std::vector<std::string> log;
        // Declared after `log`, so it is destroyed first; its handler writes to `log` by
        // reference.
        std::unique_ptr<deeplink::SingleInstance> running;
        UniqueFd other;
        switch (c.there) {
            case There::Nothing:
                break;
            case There::RunningInstance:
                running = std::make_unique<deeplink::SingleInstance>(
                    channel(), [&](const deeplink::Handover& handover) {
                        log.push_back(handover.working_directory + " " + handover.args.back());
                    });
                ASSERT_EQ(running->start("/home/me", std::vector<std::string>{"tamo"}), false);
                break;
            case There::StaleSocket:
                // The returned descriptor is dropped at the end of the statement, so the file
                // remains with nobody behind it.
                bind_at(socket, false);
                break;
            case There::SilentListener:
                // Kept in `other` so the listener stays open until the end of this round.
                other = bind_at(socket, true);
                break;
        }
        struct stat before {};
        const bool existed = ::lstat(socket.c_str(), &before) == 0;

        SocketChannelOptions options = default_socket_channel_options();
        // Shortened only here, the one case in which the greeting never comes and the whole
        // timeout is spent.
        if (c.there == There::SilentListener) options.greeting_timeout = 100ms;
        deeplink::SingleInstance start(channel(nullptr, options), nullptr);
        EXPECT_EQ(start.hand_over_if_running("/tmp", std::vector<std::string>{"tamo", "tamo://chat/abc"}),
                  c.handed_over);
        EXPECT_EQ(log, c.handed_over ? std::vector<std::string>{"/tmp tamo://chat/abc"}
                                     : std::vector<std::string>{});

        // The same socket file as before, or still none.
        struct stat after {};
        const bool exists = ::lstat(socket.c_str(), &after) == 0;
        EXPECT_EQ(exists, existed);
        if (exists && existed) {
            // The same inode number shows that the file was not removed and made anew at the same
            // path.
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // This case runs first, before any claim in this folder, so a lock file here could only
        // come from hand_over_if_running itself.
        if (c.there == There::Nothing) {
            EXPECT_FALSE(std::filesystem::exists(socket.native() + ".lock"));
        }

        // Nothing of the role was taken: the next full start decides as before.
        if (c.there != There::SilentListener) {
            auto next = channel();
            EXPECT_EQ(next->claim(inbox.receiver()),
                      c.handed_over ? InstanceRole::Later : InstanceRole::Running);
        }
    }
}

TEST_F(ChannelTest, TheAckWaitsForTheUiThread) {
    TaskQueue ui;
    auto running = channel(ui.poster());
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);

    auto later = channel();
    ASSERT_EQ(later->claim(nullptr), InstanceRole::Later);
    // send blocks until the ack, so it runs on its own thread while this one plays the UI thread.
    auto sent = std::async(std::launch::async, [&] { return later->send(1542, "cwd|tamo\0"s); });

    // Returns only once the message has reached the running instance and been posted, so the
    // checks below do not pass merely because nothing had arrived.
    auto task = ui.next();
    // Nothing has run on the UI thread yet, so the sender cannot be done.
    EXPECT_TRUE(inbox.taken().empty());
    // A wait of zero only asks for the state; it does not give the sender time to finish.
    EXPECT_NE(sent.wait_for(0s), std::future_status::ready);
    task();
    EXPECT_TRUE(sent.get().has_value());
    EXPECT_EQ(inbox.taken().size(), 1u);
}

TEST_F(ChannelTest, ReleaseDoesNotWaitForAUiThreadThatIsGone) {
    TaskQueue ui;
    auto running = channel(ui.poster());
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    auto later = channel();
    ASSERT_EQ(later->claim(nullptr), InstanceRole::Later);
    auto sent = std::async(std::launch::async, [&] { return later->send(1542, "cwd|tamo\0"s); });

    auto stale = ui.next();  // posted, never run before the instance exits
    running->release();
    // get() would block for ever if release left the connection open, so this also checks that the
    // sender is let go.
    EXPECT_FALSE(sent.get().has_value());  // no ack: it was not handled
    // The task outlives the release because the queue's owner still holds it. It must notice that
    // the instance is gone and not call the receiver.
    stale();                               // a late run delivers nothing
    EXPECT_TRUE(inbox.taken().empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
}

TEST_F(ChannelTest, ADroppedUiTaskStillAnswersTheSender) {
    // A UI queue that throws its tasks away (the loop has ended) must not
    // leave the sender or the receiver waiting for ever.
    auto running = channel([](std::function<void()>) {});
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    EXPECT_TRUE(hand_over("cwd|tamo\0"s).has_value());
    EXPECT_TRUE(inbox.taken().empty());
}

TEST_F(ChannelTest, ASocketLeftByACrashedInstanceIsReplaced) {
    bind_at(socket, false);  // closed without unlinking: nobody listens
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket)));

    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    EXPECT_TRUE(hand_over("x").has_value());
    EXPECT_EQ(inbox.taken().size(), 1u);
}

TEST_F(ChannelTest, SomethingElseAtTheSocketPathIsLeftAlone) {
    testing::write_text(socket, "not a socket");
    // Only a stale socket may be replaced. A plain file gives an error instead of a role, and its
    // content must survive.
    auto role = channel()->claim(nullptr);
    ASSERT_FALSE(role.has_value());
    EXPECT_NE(role.error().message.find("not a socket"), std::string::npos) << role.error().message;
    EXPECT_EQ(testing::read_text(socket), "not a socket");
}

TEST_F(ChannelTest, AnInstanceThatDoesNotGreetMeansRunningSeparately) {
    // connect still succeeds, because the kernel queues the connection for the listener. Only the
    // missing greeting reveals the hang, so claim has to give up by timeout.
    const UniqueFd hung = bind_at(socket, true);  // listens, never accepts
    SocketChannelOptions options = default_socket_channel_options();
    options.greeting_timeout = 100ms;
    auto start = channel(nullptr, options);
    EXPECT_EQ(start->claim(nullptr), InstanceRole::Separate);
    // A separate instance has no peer, so send fails at once instead of trying the hung one.
    EXPECT_FALSE(start->send(1542, "x").has_value());
}

TEST_F(ChannelTest, OnlyTheSameUserIsServed) {
    // The running instance expects another user than ours: our connection
    // is dropped unanswered.
    {
        SocketChannelOptions other = default_socket_channel_options();
        // Changes the user this channel expects at the other end, not who the process is, so a
        // mismatch can be tested without a second account.
        other.user = ::getuid() + 1;
        auto running = channel(nullptr, other);
        ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
        // No greeting at all: the user is checked before the first byte is sent, and the message
        // is not read.
        EXPECT_EQ(raw_exchange(socket, header(1542, 1) + "x"), "no greeting");
        // A normal start meets the same refusal and runs on its own.
        EXPECT_EQ(channel()->claim(nullptr), InstanceRole::Separate);
        EXPECT_TRUE(inbox.taken().empty());
    }
    // And a start does not hand over to a running instance of another user.
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    SocketChannelOptions other = default_socket_channel_options();
    other.user = ::getuid() + 1;
    // Here the roles are swapped: the running instance would serve us, but the starting side
    // expects another owner and turns it down.
    EXPECT_EQ(channel(nullptr, other)->claim(nullptr), InstanceRole::Separate);
    EXPECT_TRUE(inbox.taken().empty());
}

TEST_F(ChannelTest, MalformedConnectionsAreDroppedAndServingGoesOn) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    // Each case breaks the frame at another point: before the header, inside it, in its length
    // field, or in the payload. The last one states 10 bytes and sends 3.
    struct Case {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"half a header", "\x06\x06\x00"s},
        {"length above the cap", header(1542, kMaxMessageSize + 1) + "x"},
        {"largest length", header(1542, 0xffffffffu)},
        {"fewer bytes than stated", header(1542, 10) + "abc"},
    };
    for (const auto& c : cases) {
        // One running instance serves all cases, so a connection that stopped it would make the
        // next case fail as well.
        EXPECT_EQ(raw_exchange(socket, c.bytes), "closed") << c.name;
        EXPECT_TRUE(inbox.taken().empty()) << c.name;
    }
    // Bytes after the stated length are not part of the message.
    EXPECT_EQ(raw_exchange(socket, header(1542, 3) + "abcdef"), "ack");
    EXPECT_TRUE(hand_over("still serving").has_value());
    EXPECT_EQ(inbox.taken(),
              (std::vector<std::pair<unsigned long, std::string>>{{1542, "abc"}, {1542, "still serving"}}));
}

TEST_F(ChannelTest, ReleaseRemovesTheSocketAndTheNextStartRuns) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    running->release();
    running->release();  // twice is harmless
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
    // `running` still exists here, so it is release and not the destructor that frees the role.
    EXPECT_EQ(channel()->claim(nullptr), InstanceRole::Running);
}

TEST_F(ChannelTest, ReleaseLeavesASocketPutInItsPlaceAlone) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    // Another process could have replaced the file in the meantime. The path alone therefore does
    // not prove ownership, and release must recognise its own socket before removing anything.
    std::filesystem::remove(socket);
    const UniqueFd other = bind_at(socket, true);
    running->release();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket)));
}

TEST_F(ChannelTest, AChannelClaimsOnce) {
    auto running = channel();
    ASSERT_EQ(running->claim(inbox.receiver()), InstanceRole::Running);
    // The second claim is an error rather than a repeated Running, so a caller cannot swap the
    // receiver on a live channel.
    EXPECT_FALSE(running->claim(inbox.receiver()).has_value());
    EXPECT_FALSE(running->send(1542, "x").has_value());  // only a later start sends
}

}  // namespace
}  // namespace tamo::platform::gtk
