#pragma once
// Answers the shell's services share.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "framework/reply.hpp"

namespace tamo::app {

// A command the service does not have, in the page's wording.
inline void not_found(std::string_view service, std::string_view command, const fw::Reply& reply) {
    reply.reject("Command plugin:" + std::string(service) + "|" + std::string(command) + " not found");
}

// Null for success, otherwise the error text.
inline void answer(const Status& s, const fw::Reply& reply) {
    if (s) {
        reply.resolve(nullptr);
    } else {
        reply.reject(s.error().message);
    }
}

}  // namespace tamo::app
