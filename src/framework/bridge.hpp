#pragma once
// The command bridge: decides one invocation in a fixed order (key, origin
// and grants, then own command or service) and answers refusals itself.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/access_policy.hpp"
#include "framework/invocation.hpp"
#include "framework/reply.hpp"
#include "framework/service.hpp"

namespace tamo::fw {

class Bridge {
public:
    // The program's own commands: true when the name is one of them (the
    // dispatcher then answers through the reply, now or later).
    using Dispatcher = std::function<bool(const Invocation&, const Reply&)>;
    using ServiceLookup = std::function<Service*(std::string_view name)>;
    // One line for standard error.
    using Warn = std::function<void(std::string_view line)>;

    enum class Outcome : std::uint8_t {
        Dropped,  // wrong key: the page gets no answer at all
        Passed,   // answered, or handed to whoever answers
    };

    Bridge(std::string key, AccessTable table, ServiceLookup services, Dispatcher dispatcher, Warn warn = {});

    Outcome handle(const Invocation& invocation, const Reply& reply) const;

    const AccessTable& table() const { return table_; }

private:
    void dispatch_own(const Invocation& invocation, const Reply& reply) const;
    void dispatch_service(const Invocation& invocation, const Reply& reply) const;

    std::string key_;
    AccessTable table_;
    ServiceLookup services_;
    Dispatcher dispatcher_;
    Warn warn_;
};

}  // namespace tamo::fw
