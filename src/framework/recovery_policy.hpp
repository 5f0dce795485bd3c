#pragma once
// What a window does when its page cannot be had: the service cannot be
// reached (no network, refused, no such host, timed out, a TLS failure, a
// 5xx answer for the page), or the engine's processes die. Pure state: the
// backend's reports go in, the actions to take come out, and the platform
// skeleton (platform_recovery.cpp) feeds one policy per window and carries
// out what it answers, so every backend behaves alike.
//
// - A failed main-frame load shows the shell's own page and tries the same
//   address again by itself: at once when the system says the network is
//   back, otherwise after pauses that double from 2 s up to 60 s. A user's
//   "try again" on the own page is a plain load of that address.
// - A web process that died (or hangs) loads the page the window showed
//   again; a browser process that died makes the engine again first.
// - Three process failures within one minute stop that: the own page stays,
//   with "try again", and nothing retries by itself (a page that crashes its
//   process on every load would otherwise loop for good).
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace tamo::fw {

enum class LoadFailureKind : std::uint8_t {
    Unreachable,  // no network, refused, no such host, timed out, cut off
    Tls,          // the service's certificate or the TLS exchange failed
    ServerError,  // the service answered its page with a 5xx status
};

struct LoadFailure {
    std::string url;  // the main-frame address that failed
    LoadFailureKind kind = LoadFailureKind::Unreachable;
    std::string detail;  // the engine's words, or "HTTP 503": the page's small print
};

enum class ProcessFailure : std::uint8_t {
    RendererGone,          // the web process crashed or was ended (memory limit)
    RendererUnresponsive,  // the web process hangs
    BrowserGone,           // the browser process (and with it every web process) is gone
};

// Which of the own page's texts.
enum class OwnPageKind : std::uint8_t { Unreachable, Tls, ServerError, Stopped };

struct RecoveryAction {
    enum class Kind : std::uint8_t {
        ShowOwnPage,     // page, reason, url (where "try again" goes)
        ScheduleRetry,   // delay, ticket: retry_due(ticket) once it has passed
        Load,            // url
        RecreateEngine,  // the engine is made again, nothing loaded (a Load or ShowOwnPage follows)
    };
    Kind kind = Kind::Load;
    std::string url{};
    OwnPageKind page = OwnPageKind::Unreachable;
    std::string reason{};
    std::chrono::milliseconds delay{0};
    std::uint64_t ticket = 0;

    bool operator==(const RecoveryAction&) const = default;
};

class RecoveryPolicy {
public:
    using Clock = std::chrono::steady_clock;
    using Actions = std::vector<RecoveryAction>;

    static constexpr std::chrono::milliseconds kFirstDelay{2000};
    static constexpr std::chrono::milliseconds kLongestDelay{60000};
    static constexpr std::size_t kBurstFailures = 3;
    static constexpr std::chrono::seconds kBurstWindow{60};

    // The main frame's load of `failure.url` failed before its document
    // committed.
    Actions load_failed(const LoadFailure& failure);
    // A document of the page (not the own page) committed at `url`.
    Actions page_committed(const std::string& url);
    // An engine process failed while the window showed `page_url` (empty
    // when nothing had committed, or the own page).
    Actions process_failed(ProcessFailure failure, const std::string& page_url, Clock::time_point now);
    // The system says the network is back.
    Actions network_up();
    // A ScheduleRetry's pause has passed.
    Actions retry_due(std::uint64_t ticket);

    bool own_page_shown() const { return state_ != State::Normal; }
    // How many load failures in a row so far (the back-off's step).
    unsigned failures_in_row() const { return failures_in_row_; }

    // The pause before the n-th retry (n from 1).
    static std::chrono::milliseconds delay_for(unsigned n);

private:
    enum class State : std::uint8_t {
        Normal,   // the page, or a load of it on its way
        Waiting,  // the own page; a retry is scheduled
        Trying,   // the own page; a retry's load is on its way
        Stopped,  // the own page after a burst of process failures; only the user retries
    };
    Actions retry();

    State state_ = State::Normal;
    std::string target_;  // the address the window is meant to show
    OwnPageKind page_ = OwnPageKind::Unreachable;
    std::string reason_;
    unsigned failures_in_row_ = 0;
    std::uint64_t ticket_ = 0;
    std::deque<Clock::time_point> process_failures_;
};

}  // namespace tamo::fw
