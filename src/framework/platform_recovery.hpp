#pragma once
// One window's recovery: the policy (recovery_policy.hpp) fed with what the
// window's web view reports, and its answers carried out through the
// platform skeleton once the reporting callback has returned: the own page
// (recovery_page.hpp), loads, the engine made again, and retries on the
// platform's timer. The skeleton makes one for each window configured with
// recovery texts and feeds it the network's comings back.
#include <string>

#include "framework/platform_host.hpp"
#include "framework/recovery_page.hpp"
#include "framework/recovery_policy.hpp"

namespace tamo::fw {

class Platform;

class WindowRecovery final : public FailureSink {
public:
    WindowRecovery(Platform& platform, std::string label, RecoveryTexts texts)
        : platform_(platform), label_(std::move(label)), texts_(std::move(texts)) {}

    bool load_failed(const LoadFailure& failure) override;
    void process_failed(ProcessFailure failure, const std::string& page_url) override;
    void page_committed(const std::string& url) override;
    void renderer_responsive() override;
    bool document_replaced(const std::string& page_url) override;
    bool engine_error_page(const std::string& url) override;
    void engine_failed(const std::string& error) override;
    void window_forward() override;
    void network_up();
    void retry_due(std::uint64_t ticket);

    const RecoveryTexts& texts() const { return texts_; }
    const RecoveryPolicy& policy() const { return policy_; }

private:
    // Whether the user sees the window (shown and not minimised): the
    // pauses stay short then.
    bool visible() const;

    Platform& platform_;
    std::string label_;
    RecoveryTexts texts_;
    RecoveryPolicy policy_;
};

}  // namespace tamo::fw
