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
//   back (a burst of such signals makes one retry, not one each) or when the
//   user brings the window forward; otherwise after pauses. While the window
//   is visible a pause is never longer than a few seconds, so the messenger
//   is back soon after the service; while it is hidden the pauses double
//   from 2 s up to 60 s. A load the user starts from the own page ("try
//   again") that fails again keeps the pause that was running.
// - A web process that died loads the page the window showed again; a
//   browser process that died makes the engine again first. A web process
//   reported unresponsive is left alone at first (a long script or a busy
//   machine); only one still reported unresponsive after a grace period is
//   loaded again.
// - An engine that cannot be made again stays on a page of the shell's own
//   with "try again"; the shell keeps running.
// - Three process failures (or three documents the window would not show,
//   put back each time) within one minute stop that: the own page stays,
//   with "try again", and nothing retries by itself (a page that crashes
//   its process on every load would otherwise loop for good).
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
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

// Which of the own page's texts. Stopped: the page's process kept ending;
// Hung: it kept hanging; Replaced: a frame kept replacing the page's
// document; EngineLost: the engine could not be made again.
enum class OwnPageKind : std::uint8_t { Unreachable, Tls, ServerError, Stopped, Hung, Replaced, EngineLost };

struct RecoveryAction {
    enum class Kind : std::uint8_t {
        ShowOwnPage,     // page, reason, url (where "try again" goes)
        ScheduleRetry,   // delay, ticket: retry_due(ticket) once it has passed
        Load,            // url
        RecreateEngine,  // the engine is made again, nothing loaded (a Load or ShowOwnPage follows)
        ShowEngineLost,  // page, reason: the own page without an engine to show it in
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
    // While the window is visible: the user is looking at the own page.
    static constexpr std::chrono::milliseconds kLongestVisibleDelay{4000};
    static constexpr std::size_t kBurstFailures = 3;
    static constexpr std::chrono::seconds kBurstWindow{60};
    // The network's signals come in bursts (each interface, each address,
    // the connectivity check): one retry for a burst.
    static constexpr std::chrono::seconds kNetworkSpacing{10};
    // How long a web process may stay reported unresponsive before its page
    // is loaded again, counted from the first report. The engine reports it
    // after its own hang timeout (15 s in Chromium-based engines, the moment
    // a browser offers to end the page); the user here is offered nothing,
    // so the page gets that time once more before the shell decides.
    static constexpr std::chrono::seconds kHangGrace{15};
    // Reports further apart than this belong to different hangs: WebView2
    // repeats its report every few seconds while the hang lasts and says
    // nothing when it ends.
    static constexpr std::chrono::seconds kHangReportGap{30};

    // The main frame's load of `failure.url` failed before its document
    // committed; `visible`: whether the user sees the window.
    Actions load_failed(const LoadFailure& failure, bool visible = false);
    // A document of the page (not the own page) committed at `url`.
    Actions page_committed(const std::string& url);
    // An engine process failed while the window showed `page_url` (empty
    // when nothing had committed, or the own page).
    Actions process_failed(ProcessFailure failure, const std::string& page_url, Clock::time_point now);
    // The web process answers again (where the engine says so).
    Actions renderer_responsive();
    // A document the window would not show (a frame's blank or inline one)
    // committed in the main frame; `page_url` is the page it replaced.
    Actions document_replaced(const std::string& page_url, Clock::time_point now);
    // The engine could not be made again (after its browser process went).
    Actions engine_failed(const std::string& reason, bool visible = false);
    // The system says the network is back.
    Actions network_up(Clock::time_point now = Clock::now());
    // The user brought the window forward (shown, focused).
    Actions window_forward();
    // A ScheduleRetry's pause has passed.
    Actions retry_due(std::uint64_t ticket);

    bool own_page_shown() const { return state_ != State::Normal; }
    bool engine_lost() const { return state_ == State::EngineLost; }
    // How many load failures in a row so far (the back-off's step).
    unsigned failures_in_row() const { return failures_in_row_; }

    // The pause before the n-th retry (n from 1), hidden or visible.
    static std::chrono::milliseconds delay_for(unsigned n, bool visible = false);

private:
    enum class State : std::uint8_t {
        Normal,      // the page, or a load of it on its way
        Waiting,     // the own page; a retry is scheduled
        Trying,      // the own page; a retry's load is on its way
        Stopped,     // the own page after a burst of failures; only the user retries
        EngineLost,  // no engine; a retry (making it again) is scheduled
    };
    Actions retry();
    RecoveryAction schedule(std::chrono::milliseconds delay);
    void cancel_retries();
    // Counts an automatic load against the burst; the own page that stops
    // them when it is one too many, else nothing.
    std::optional<Actions> burst(OwnPageKind kind, const char* reason, Clock::time_point now, Actions before);

    State state_ = State::Normal;
    std::string target_;  // the address the window is meant to show
    OwnPageKind page_ = OwnPageKind::Unreachable;
    std::string reason_;
    unsigned failures_in_row_ = 0;
    std::uint64_t issued_ = 0;                        // the last ticket handed out
    std::uint64_t ticket_ = 0;                        // the pause's retry; 0: none
    std::uint64_t network_ticket_ = 0;                // the network's coalesced retry; 0: none
    std::optional<Clock::time_point> network_retry_;  // the last retry the network caused
    std::deque<std::pair<Clock::time_point, OwnPageKind>> process_failures_;
    std::optional<Clock::time_point> hang_since_;  // the first report of the current hang
    Clock::time_point hang_last_{};
};

}  // namespace tamo::fw
