#pragma once
// Channel data: pieces the program queues for a page under a channel id, and
// the built-in service behind the internal command that hands them over.
// That command passes the bridge without a grant; a page can only fetch what
// the program queued for an id it was told.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "base/base64.hpp"
#include "framework/service.hpp"

namespace tamo::fw {

class ChannelStore {
public:
    std::uint32_t open();
    void push(std::uint32_t channel, Bytes piece);
    // The oldest queued piece, if the channel exists; an open channel with
    // nothing queued gives an empty piece.
    std::optional<Bytes> take(std::uint32_t channel);
    void close(std::uint32_t channel);

private:
    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, std::deque<Bytes>> channels_;
};

class ChannelService : public Service {
public:
    explicit ChannelService(ChannelStore& store) : store_(store) {}
    // fetch {id} -> the next piece as raw bytes.
    void handle(std::string_view command, const Invocation& invocation, Reply reply) override;

private:
    ChannelStore& store_;
};

}  // namespace tamo::fw
