#pragma once
// Single instance on Linux: the running instance listens on a Unix stream
// socket (see runtime_dir.hpp for where); a later start connects and hands
// over its message (see instance_frame.hpp for the bytes).
//
// claim(): bind and listen -> Running. The name is taken -> connect: the
// running instance greets -> Later; it refuses the connection (a socket left
// by a crashed instance) -> the socket is replaced -> Running; it accepts but
// does not greet in time -> Separate. Claims of several starts are made one
// at a time under a lock file beside the socket, so two starts that find the
// same stale socket cannot both become the running instance.
//
// reach(): only the connect step: the running instance greets -> true;
// otherwise (no socket, a stale one, no greeting) -> false, and nothing is
// bound, replaced or removed.
//
// Only the same user gets through: the socket file has mode 0600 inside a
// private folder, and each side checks the other's user (SO_PEERCRED).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "deeplink/single_instance.hpp"
#include "platform/gtk/gtk_unique_fd.hpp"

namespace tamo::platform::gtk {

struct SocketChannelOptions {
    uid_t user;  // the only user whose processes may talk to us
    // A later start waits this long for the running instance's greeting.
    std::chrono::milliseconds greeting_timeout{5000};
    // The running instance gives a connection this long to send its message.
    std::chrono::milliseconds read_timeout{5000};
    // A later start waits this long for the message to be handled.
    std::chrono::milliseconds ack_timeout{30000};
};

SocketChannelOptions default_socket_channel_options();

class SocketInstanceChannel final : public deeplink::InstanceChannel {
public:
    // Runs a task on the UI thread (or drops it; dropping counts as handled).
    using Post = std::function<void(std::function<void()>)>;

    SocketInstanceChannel(std::filesystem::path socket_path, Post post,
                          SocketChannelOptions options = default_socket_channel_options());
    ~SocketInstanceChannel() override;
    SocketInstanceChannel(const SocketInstanceChannel&) = delete;
    SocketInstanceChannel& operator=(const SocketInstanceChannel&) = delete;

    // A receiver thread accepts connections; each message is posted to the UI
    // thread, where `on_message` runs, and acknowledged once it returned.
    Result<deeplink::InstanceRole> claim(OnMessage on_message) override;
    Status send(unsigned long tag, std::string_view message) override;
    Result<bool> reach() override;
    // Stops the receiver and removes the socket (unless something else has
    // been put at its path). Call it on the UI thread, or with no UI thread
    // left: no `on_message` runs after it returned.
    void release() override;

    struct Shared;  // state the receiver thread shares with posted tasks

private:
    Result<deeplink::InstanceRole> listen_or_connect();
    Result<bool> bind_and_listen();
    Result<std::optional<deeplink::InstanceRole>> connect_to_running();
    enum class Answer { Greeted, Absent, Stale, Unreachable };
    Result<Answer> connect_and_greet();
    Status start_receiver();

    std::filesystem::path path_;
    std::filesystem::path lock_path_;
    Post post_;
    SocketChannelOptions options_;
    std::shared_ptr<Shared> shared_;
    bool claimed_ = false;  // one claim per channel

    UniqueFd listener_;
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    UniqueFd wake_read_;
    UniqueFd wake_write_;
    std::thread receiver_;

    UniqueFd connection_;  // a later start's connection to the running instance
};

}  // namespace tamo::platform::gtk
