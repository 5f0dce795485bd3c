#pragma once
// Running one piece of work on a thread with a stack of a chosen size, and
// waiting for it. std::thread cannot set a stack size.
#include <cstddef>
#include <functional>

#include "base/result.hpp"

namespace tamo::fw {

// Fails (without running `work`) when the thread cannot be created; the
// error carries the system's text and " (os error N)".
Status run_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace tamo::fw
