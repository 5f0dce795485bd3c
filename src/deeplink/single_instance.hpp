#pragma once
// One running instance per user session. The OS side (a named mutex and a
// hidden hand-over window on Windows, a Unix socket on Linux) sits behind
// `InstanceChannel`; this class decides what a start does with it.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "deeplink/handover_payload.hpp"

namespace tamo::deeplink {

enum class InstanceRole {
    Running,   // we are the running instance and receive hand-overs
    Later,     // another instance runs and can receive our hand-over
    Separate,  // another instance holds the claim but cannot be reached: run on our own
};

class InstanceChannel {
public:
    using OnMessage = std::function<void(unsigned long tag, std::string_view message)>;
    virtual ~InstanceChannel() = default;

    // Claims the running-instance role. For `Running`, messages then reach
    // `on_message` on the UI thread.
    virtual Result<InstanceRole> claim(OnMessage on_message) = 0;
    // Sends one hand-over (exactly these bytes) to the running instance and waits until it has
    // been handled. Only after claim() answered `Later`.
    virtual Status send(unsigned long tag, std::string_view message) = 0;
    // Connects to a running instance without claiming anything: true when one
    // answered, and send() may follow. A channel that cannot tell answers
    // false, which leaves the decision to claim().
    virtual Result<bool> reach() { return false; }
    // Gives the claim back (on exit of the running instance).
    virtual void release() = 0;
};

class SingleInstance {
public:
    // Runs, in the running instance, for every received hand-over: first
    // `apply_args` (the deep-link command-line rule), then `on_handover`.
    using ApplyArgs = std::function<void(std::span<const std::string> args)>;
    using OnHandover = std::function<void(const Handover& handover)>;

    SingleInstance(std::unique_ptr<InstanceChannel> channel, OnHandover on_handover)
        : channel_(std::move(channel)), on_handover_(std::move(on_handover)) {}
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    void set_apply_args(ApplyArgs apply) { apply_args_ = std::move(apply); }

    // Returns true when this process must end now with status 0: it has
    // handed its working directory and arguments to the running instance.
    // Delivery failures are not reported: the start is over either way.
    // `activation_token`: the desktop's token for this start, if any; it
    // travels with the hand-over.
    Result<bool> start(std::string_view working_directory, std::span<const std::string> args,
                       std::string_view activation_token = {});

    // For a start that must not become the running instance: hands over
    // exactly as start() does for a later start when an instance answers
    // (true: end now with status 0), and otherwise leaves everything as it
    // was (false), so that a full start can claim.
    Result<bool> hand_over_if_running(std::string_view working_directory, std::span<const std::string> args,
                                      std::string_view activation_token = {});

    // One received message (exactly the stated bytes). Public for tests and
    // for backends that deliver on their own.
    void receive(unsigned long tag, std::string_view message);

    // The running instance is exiting: give the claim back.
    void release();

private:
    std::unique_ptr<InstanceChannel> channel_;
    OnHandover on_handover_;
    ApplyArgs apply_args_;
    bool running_ = false;
};

}  // namespace tamo::deeplink
