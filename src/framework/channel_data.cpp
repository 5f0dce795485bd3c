/*
 * Keeps a first-in, first-out queue of byte pieces per channel and serves them to pages through
 * the fetch command. One mutex guards the ids and the queues, so pieces may be pushed on one
 * thread while a page's fetch takes them on another.
 */
#include "framework/channel_data.hpp"

#include <limits>
#include <string>

#include "framework/access_policy.hpp"
#include "framework/names.hpp"

namespace tamo::fw {

std::uint32_t ChannelStore::open() {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_++;
    // Indexing creates the empty queue, which is how take tells an open channel from an unknown
    // one.
    channels_[id];
    return id;
}

void ChannelStore::push(std::uint32_t channel, Bytes piece) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(channel);
    // A piece for a closed or unknown channel is dropped without an error.
    if (it != channels_.end()) it->second.push_back(std::move(piece));
}

std::optional<Bytes> ChannelStore::take(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(channel);
    if (it == channels_.end()) return std::nullopt;
    if (it->second.empty()) return Bytes{};
    Bytes piece = std::move(it->second.front());
    it->second.pop_front();
    return piece;
}

void ChannelStore::close(std::uint32_t channel) {
    std::lock_guard lock(mutex_);
    channels_.erase(channel);
}

void ChannelService::handle(std::string_view command, const Invocation& invocation, Reply reply) {
    if (command != "fetch") {
        return reply.reject(command_not_found_text(
            std::string(names::kChannelFetchCommand.substr(0, names::kChannelFetchCommand.find('|') + 1)) +
            std::string(command)));
    }
    const auto& args = invocation.body.json;
    // The value is compared in 64 bits before narrowing, as 4294967296 would otherwise become id
    // 0.
    if (invocation.body.is_raw || !args.is_object() || !args.contains("id") ||
        !args["id"].is_number_unsigned() ||
        args["id"].get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return reply.reject("invalid args `id` for command `fetch`: expected an unsigned 32-bit integer");
    }
    const auto id = static_cast<std::uint32_t>(args["id"].get<std::uint64_t>());
    auto piece = store_.take(id);
    if (!piece) return reply.reject("channel " + std::to_string(id) + " not found");
    reply.resolve_bytes(*piece);
}

}  // namespace tamo::fw
