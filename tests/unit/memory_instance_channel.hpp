/*
 * Lets a test play several starts of a program without any system channel: all channels built on
 * one session share its claim, its receiver and its log of messages. The first claim installs its
 * callback, and send then calls it directly, before returning, until release clears it.
 */
#pragma once
// Single instance in memory: a "session" that several starts share.
#include <string>
#include <utility>
#include <vector>

#include "deeplink/single_instance.hpp"

namespace tamo::testing {

struct InstanceSession {
    bool claimed = false;
    bool reachable = true;
    deeplink::InstanceChannel::OnMessage receiver;
    std::vector<std::pair<unsigned long, std::string>> sent;
    int releases = 0;
};

class MemoryInstanceChannel final : public deeplink::InstanceChannel {
public:
    explicit MemoryInstanceChannel(InstanceSession& s) : s_(s) {}
    Result<deeplink::InstanceRole> claim(OnMessage on_message) override {
        if (!s_.claimed) {
            s_.claimed = true;
            s_.receiver = std::move(on_message);
            return deeplink::InstanceRole::Running;
        }
        // The callback of a start that comes second is not kept.
        return s_.reachable ? deeplink::InstanceRole::Later : deeplink::InstanceRole::Separate;
    }
    Status send(unsigned long tag, std::string_view message) override {
        // Logged before delivery, and also when nobody receives. The view is copied because the
        // log outlives the call.
        s_.sent.emplace_back(tag, std::string(message));
        if (s_.receiver) s_.receiver(tag, message);
        return {};
    }
    void release() override {
        ++s_.releases;
        s_.claimed = false;
        s_.receiver = nullptr;
    }

private:
    // Held by reference, so the session must outlive its channels.
    InstanceSession& s_;
};

}  // namespace tamo::testing
