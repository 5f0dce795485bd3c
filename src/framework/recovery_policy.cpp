#include "framework/recovery_policy.hpp"

#include <algorithm>

namespace tamo::fw {
namespace {

OwnPageKind page_for(LoadFailureKind kind) {
    switch (kind) {
        case LoadFailureKind::Tls:
            return OwnPageKind::Tls;
        case LoadFailureKind::ServerError:
            return OwnPageKind::ServerError;
        case LoadFailureKind::Unreachable:
            break;
    }
    return OwnPageKind::Unreachable;
}

const char* process_reason(ProcessFailure failure) {
    switch (failure) {
        case ProcessFailure::RendererGone:
            return "the page's process ended";
        case ProcessFailure::RendererUnresponsive:
            return "the page's process stopped answering";
        case ProcessFailure::BrowserGone:
            return "the browser process ended";
    }
    return "the page's process failed";
}

RecoveryAction show(OwnPageKind page, const std::string& reason, const std::string& url) {
    return RecoveryAction{
        .kind = RecoveryAction::Kind::ShowOwnPage, .url = url, .page = page, .reason = reason};
}

}  // namespace

std::chrono::milliseconds RecoveryPolicy::delay_for(unsigned n, bool visible) {
    auto delay = kFirstDelay;
    for (unsigned i = 1; i < n && delay < kLongestDelay; ++i) delay *= 2;
    delay = std::min(delay, kLongestDelay);
    return visible ? std::min(delay, kLongestVisibleDelay) : delay;
}

RecoveryAction RecoveryPolicy::schedule(std::chrono::milliseconds delay) {
    ticket_ = ++issued_;
    return RecoveryAction{.kind = RecoveryAction::Kind::ScheduleRetry, .delay = delay, .ticket = ticket_};
}

void RecoveryPolicy::cancel_retries() {
    ticket_ = 0;
    network_ticket_ = 0;
}

RecoveryPolicy::Actions RecoveryPolicy::load_failed(const LoadFailure& failure, bool visible) {
    if (!failure.url.empty()) target_ = failure.url;
    page_ = page_for(failure.kind);
    reason_ = failure.detail;
    // A load that no retry of ours started failed while the own page waited:
    // the user's "try again", say, with the service still down. The pause
    // that runs stays as it is; the user asking is no reason to wait longer.
    if (state_ == State::Waiting) return {show(page_, reason_, target_)};
    ++failures_in_row_;
    state_ = State::Waiting;
    return {show(page_, reason_, target_), schedule(delay_for(failures_in_row_, visible))};
}

RecoveryPolicy::Actions RecoveryPolicy::page_committed(const std::string& url) {
    // A blank or inline document (a frame's doing) is no address to come
    // back to.
    if (url.starts_with("https:") || url.starts_with("http:")) target_ = url;
    failures_in_row_ = 0;
    hang_since_.reset();
    if (state_ != State::Normal) {
        state_ = State::Normal;
        cancel_retries();  // a retry still scheduled has nothing left to do
    }
    return {};
}

std::optional<RecoveryPolicy::Actions> RecoveryPolicy::burst(OwnPageKind kind, const char* reason,
                                                             Clock::time_point now, Actions before) {
    while (!process_failures_.empty() && now - process_failures_.front().first >= kBurstWindow) {
        process_failures_.pop_front();
    }
    process_failures_.emplace_back(now, kind);
    if (process_failures_.size() < kBurstFailures) return std::nullopt;
    // The words say what happened: a page that only hung did not crash.
    auto any = [&](OwnPageKind k) {
        return std::any_of(process_failures_.begin(), process_failures_.end(),
                           [k](const auto& f) { return f.second == k; });
    };
    page_ = any(OwnPageKind::Stopped) ? OwnPageKind::Stopped
                                      : (any(OwnPageKind::Hung) ? OwnPageKind::Hung : OwnPageKind::Replaced);
    state_ = State::Stopped;
    reason_ = reason;
    cancel_retries();
    before.push_back(show(page_, reason_, target_));
    return before;
}

RecoveryPolicy::Actions RecoveryPolicy::process_failed(ProcessFailure failure, const std::string& page_url,
                                                       Clock::time_point now) {
    if (state_ == State::Normal && !page_url.empty()) target_ = page_url;
    if (state_ == State::EngineLost) return {};  // no engine, no process of it

    OwnPageKind kind = OwnPageKind::Stopped;
    if (failure == ProcessFailure::RendererUnresponsive) {
        // A long script or a busy machine: the first report waits.
        if (!hang_since_ || now - hang_last_ > kHangReportGap) {
            hang_since_ = now;
            hang_last_ = now;
            return {};
        }
        hang_last_ = now;
        if (now - *hang_since_ < kHangGrace) return {};
        kind = OwnPageKind::Hung;
    }
    // The page is loaded again (or the process is gone): a new count.
    hang_since_.reset();

    Actions actions;
    if (failure == ProcessFailure::BrowserGone)
        actions.push_back({.kind = RecoveryAction::Kind::RecreateEngine});
    if (auto stop = burst(kind, process_reason(failure), now, actions)) return *stop;
    switch (state_) {
        case State::Waiting:
        case State::Stopped:
            // The own page went with the process; its retry, if any, stands.
            actions.push_back(show(page_, reason_, target_));
            break;
        case State::Normal:
        case State::Trying:
        case State::EngineLost:
            if (!target_.empty()) actions.push_back({.kind = RecoveryAction::Kind::Load, .url = target_});
            break;
    }
    return actions;
}

RecoveryPolicy::Actions RecoveryPolicy::renderer_responsive() {
    hang_since_.reset();
    return {};
}

RecoveryPolicy::Actions RecoveryPolicy::document_replaced(const std::string& page_url,
                                                          Clock::time_point now) {
    if (state_ != State::Normal) return {};
    if (!page_url.empty()) target_ = page_url;
    if (target_.empty()) return {};
    if (auto stop = burst(OwnPageKind::Replaced, "a frame replaced the page's document", now, {}))
        return *stop;
    return {{.kind = RecoveryAction::Kind::Load, .url = target_}};
}

RecoveryPolicy::Actions RecoveryPolicy::engine_failed(const std::string& reason, bool visible) {
    state_ = State::EngineLost;
    page_ = OwnPageKind::EngineLost;
    reason_ = reason;
    hang_since_.reset();
    ++failures_in_row_;
    return {RecoveryAction{.kind = RecoveryAction::Kind::ShowEngineLost, .page = page_, .reason = reason_},
            schedule(delay_for(failures_in_row_, visible))};
}

RecoveryPolicy::Actions RecoveryPolicy::network_up(Clock::time_point now) {
    if (state_ != State::Waiting) return {};
    if (!network_retry_ || now - *network_retry_ >= kNetworkSpacing) {
        network_retry_ = now;
        return retry();
    }
    // Inside a burst: one more retry when the burst's spacing has passed
    // (the pause that runs may come first), however many signals come.
    if (network_ticket_ != 0) return {};
    network_ticket_ = ++issued_;
    *network_retry_ += kNetworkSpacing;
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(*network_retry_ - now);
    return {{.kind = RecoveryAction::Kind::ScheduleRetry, .delay = delay, .ticket = network_ticket_}};
}

RecoveryPolicy::Actions RecoveryPolicy::window_forward() {
    if (state_ != State::Waiting && state_ != State::EngineLost) return {};
    return retry();
}

RecoveryPolicy::Actions RecoveryPolicy::retry_due(std::uint64_t ticket) {
    if (ticket == 0 || (ticket != ticket_ && ticket != network_ticket_)) return {};
    if (state_ != State::Waiting && state_ != State::EngineLost) return {};
    return retry();
}

RecoveryPolicy::Actions RecoveryPolicy::retry() {
    const bool remake = state_ == State::EngineLost;
    state_ = State::Trying;
    cancel_retries();
    Actions actions;
    if (remake) actions.push_back({.kind = RecoveryAction::Kind::RecreateEngine});
    if (!target_.empty()) actions.push_back({.kind = RecoveryAction::Kind::Load, .url = target_});
    return actions;
}

}  // namespace tamo::fw
