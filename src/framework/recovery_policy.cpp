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
    return RecoveryAction{.kind = RecoveryAction::Kind::ShowOwnPage, .url = url, .page = page, .reason = reason};
}

}  // namespace

std::chrono::milliseconds RecoveryPolicy::delay_for(unsigned n) {
    auto delay = kFirstDelay;
    for (unsigned i = 1; i < n && delay < kLongestDelay; ++i) delay *= 2;
    return std::min(delay, kLongestDelay);
}

RecoveryPolicy::Actions RecoveryPolicy::load_failed(const LoadFailure& failure) {
    if (!failure.url.empty()) target_ = failure.url;
    ++failures_in_row_;
    page_ = page_for(failure.kind);
    reason_ = failure.detail;
    state_ = State::Waiting;
    ++ticket_;
    return {show(page_, reason_, target_),
            RecoveryAction{.kind = RecoveryAction::Kind::ScheduleRetry, .delay = delay_for(failures_in_row_),
                           .ticket = ticket_}};
}

RecoveryPolicy::Actions RecoveryPolicy::page_committed(const std::string& url) {
    target_ = url;
    failures_in_row_ = 0;
    if (state_ != State::Normal) {
        state_ = State::Normal;
        ++ticket_;  // a retry still scheduled has nothing left to do
    }
    return {};
}

RecoveryPolicy::Actions RecoveryPolicy::process_failed(ProcessFailure failure, const std::string& page_url,
                                                       Clock::time_point now) {
    while (!process_failures_.empty() && now - process_failures_.front() >= kBurstWindow) {
        process_failures_.pop_front();
    }
    process_failures_.push_back(now);
    if (state_ == State::Normal && !page_url.empty()) target_ = page_url;

    Actions actions;
    if (failure == ProcessFailure::BrowserGone) actions.push_back({.kind = RecoveryAction::Kind::RecreateEngine});
    if (process_failures_.size() >= kBurstFailures) {
        state_ = State::Stopped;
        page_ = OwnPageKind::Stopped;
        reason_ = process_reason(failure);
        ++ticket_;
        actions.push_back(show(page_, reason_, target_));
        return actions;
    }
    switch (state_) {
        case State::Waiting:
        case State::Stopped:
            // The own page went with the process; its retry, if any, stands.
            actions.push_back(show(page_, reason_, target_));
            break;
        case State::Normal:
        case State::Trying:
            if (!target_.empty()) actions.push_back({.kind = RecoveryAction::Kind::Load, .url = target_});
            break;
    }
    return actions;
}

RecoveryPolicy::Actions RecoveryPolicy::network_up() {
    if (state_ != State::Waiting) return {};
    return retry();
}

RecoveryPolicy::Actions RecoveryPolicy::retry_due(std::uint64_t ticket) {
    if (state_ != State::Waiting || ticket != ticket_) return {};
    return retry();
}

RecoveryPolicy::Actions RecoveryPolicy::retry() {
    state_ = State::Trying;
    ++ticket_;
    return {{.kind = RecoveryAction::Kind::Load, .url = target_}};
}

}  // namespace tamo::fw
