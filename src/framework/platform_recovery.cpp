/*
 * Feeds what a window's web view reports into that window's RecoveryPolicy and carries out the
 * actions it answers. The policy changes its state at once, inside the report; the actions go
 * through Platform::recover, which posts them to the loop, where carry_out runs them in order. A
 * scheduled retry closes the circle: its timer calls retry_due, whose answer takes the same path.
 * Windows are found again by label at each step, since one may close while work is queued.
 */
#include "framework/platform_recovery.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "base/url.hpp"
#include "framework/firewall.hpp"
#include "framework/platform.hpp"

namespace tamo::fw {

// An unknown answer counts against "shown" but not as "minimised". The result caps the policy's
// pause: after a third failure in a row it is 8 s for a hidden window and 4 s for a visible one.
bool WindowRecovery::visible() const {
    auto* window = platform_.find_window(label_);
    if (window == nullptr) return false;
    auto shown = window->visible();
    auto minimised = window->minimized();
    return shown && *shown && !(minimised && *minimised);
}

// The policy answers every failed load with at least the own page, so the result is true in all
// cases.
bool WindowRecovery::load_failed(const LoadFailure& failure) {
    platform_.recover(label_, policy_.load_failed(failure, visible()));
    return true;
}

// The answer is empty by design: the policy only forgets when the hang began, so a later report
// starts a new grace period.
void WindowRecovery::renderer_responsive() {
    (void)policy_.renderer_responsive();
}

bool WindowRecovery::document_replaced(const std::string& page_url) {
    auto actions = policy_.document_replaced(page_url, RecoveryPolicy::Clock::now());
    // Empty when the policy is not in its normal state or knows no address to load. This has to be
    // tested before the move below.
    if (actions.empty()) return false;
    platform_.recover(label_, std::move(actions));
    return true;
}

bool WindowRecovery::engine_error_page(const std::string& url) {
    // Whatever the engine's words were, the service's page is not there.
    return load_failed(LoadFailure{url, LoadFailureKind::Unreachable, "the page could not be loaded"});
}

void WindowRecovery::engine_failed(const std::string& error) {
    platform_.recover(label_, policy_.engine_failed(error, visible()));
}

void WindowRecovery::window_forward() {
    platform_.recover(label_, policy_.window_forward());
}

void WindowRecovery::process_failed(ProcessFailure failure, const std::string& page_url) {
    // The own page's address is no page to load again.
    const std::string shown = policy_.own_page_shown() ? std::string() : page_url;
    platform_.recover(label_, policy_.process_failed(failure, shown, RecoveryPolicy::Clock::now()));
}

// Nothing to carry out here, but the policy resets its failure count and voids its tickets, so a
// retry timer still running does nothing when it fires.
void WindowRecovery::page_committed(const std::string& url) {
    (void)policy_.page_committed(url);
}

// With signals at 0 s and 3 s, the first retries at once; if that load has failed by the second,
// one more retry is scheduled 7 s later, keeping the 10 s spacing.
void WindowRecovery::network_up() {
    auto actions = policy_.network_up(RecoveryPolicy::Clock::now());
    if (!actions.empty()) test_trace({label_, ": the network is back"});
    platform_.recover(label_, std::move(actions));
}

void WindowRecovery::retry_due(std::uint64_t ticket) {
    // A ticket that was cancelled or superseded gets an empty answer, which recover drops.
    platform_.recover(label_, policy_.retry_due(ticket));
}

void Platform::recover(const std::string& label, std::vector<RecoveryAction> actions) {
    if (actions.empty() || closed_) return;
    // Never from inside the engine's callback that reported the failure:
    // loading another document there would cut the engine's own handling.
    auto posted = post_to_loop([this, label, actions = std::move(actions)] {
        firewall("recovery", [&] { carry_out(label, actions); });
    });
    if (!posted) diagnose({"recovery of ", label, ": ", posted.error().message});
}

void Platform::carry_out(const std::string& label, const std::vector<RecoveryAction>& actions) {
    if (closed_) return;
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second.window->alive() || !it->second.recovery) return;
    PlatformWindow& window = *it->second.window;
    const WindowRecovery& recovery = *it->second.recovery;
    for (const auto& action : actions) {
        Status done;
        bool go_on = true;
        switch (action.kind) {
            case RecoveryAction::Kind::ShowOwnPage:
                done = window.show_own_page(
                    render_own_page(recovery.texts(), action.page, action.reason, action.url));
                if (done) {
                    test_trace({label, " shows its own page: ",
                                action.reason.empty() ? "(no reason given)" : action.reason});
                }
                break;
            case RecoveryAction::Kind::ScheduleRetry:
                test_trace({label, " tries again in ", std::to_string(action.delay.count()),
                            " ms, or once the network is back"});
                // Captures the label and ticket rather than the entry, which may be gone when the
                // pause ends. Timers are not stopped here; the ticket decides whether the retry
                // still counts.
                done = start_timer(action.delay, [this, label, ticket = action.ticket] {
                    if (closed_) return;
                    auto found = windows_.find(label);
                    if (found == windows_.end() || !found->second.recovery) return;
                    firewall("retry", [&] { found->second.recovery->retry_due(ticket); });
                });
                break;
            case RecoveryAction::Kind::Load: {
                auto url = Url::parse(action.url);
                if (!url) {
                    done = fail("cannot load the page again: " + url.error().message);
                    // Leaves the switch, not the loop: the failure is reported below like any
                    // other.
                    break;
                }
                test_trace({label, " loads ", action.url, " again"});
                done = window.navigate(*url);
                break;
            }
            case RecoveryAction::Kind::RecreateEngine:
                test_trace({label, " makes its web view again"});
                done = window.recreate_engine();
                // Nothing to load into; the engine's failure has been
                // reported (WebviewHost::engine_failed) and is answered.
                go_on = static_cast<bool>(done);
                break;
            case RecoveryAction::Kind::ShowEngineLost:
                done = window.show_engine_lost(own_page_words(recovery.texts(), action.page),
                                               recovery.texts().retry, action.reason);
                break;
        }
        if (!done) diagnose({"recovery of ", label, ": ", done.error().message});
        // Only a failed RecreateEngine ends the list early. A ScheduleRetry after a ShowOwnPage
        // that failed still runs, so the window keeps its automatic retry.
        if (!go_on) break;
    }
}

void Platform::window_forward(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second.recovery) return;
    // No test of closed_ or alive() here: recover and carry_out make both before anything is done.
    it->second.recovery->window_forward();
}

bool Platform::webview_pending(const std::string& label) const {
    auto* window = find_window(label);
    return window != nullptr && window->webview_pending();
}

void Platform::network_up() {
    if (closed_) return;
    for (auto& [label, entry] : windows_) {
        // The actions are posted, not run here, so they cannot change windows_ during this loop.
        if (entry.recovery && entry.window->alive()) entry.recovery->network_up();
    }
}

}  // namespace tamo::fw
