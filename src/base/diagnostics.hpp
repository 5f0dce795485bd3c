#pragma once
// What the shell writes to standard error, besides a fatal stop's fixed text
// (framework/fatal.hpp). The shell keeps no log: a desktop session files an
// application's standard error in the user's journal, so a line goes there
// only for a failure of something the user asked for, a failure that would
// otherwise vanish (the exception firewall, base/firewall.hpp) or a page call
// refused for its key; never for what happens in normal use, and never with
// a page address, a chat id or a query in it.
#include <initializer_list>
#include <string_view>

namespace tamo {

// Writes "tamo: " and the parts as one line, in one write. Allocates nothing,
// so it works when memory has run out; a line longer than 1 KiB is cut there.
void diagnose(std::initializer_list<std::string_view> parts) noexcept;

// What the shell does on its own (recovery's steps, a refused browser
// launch), for the end-to-end tests and benchmarks that follow it: appended
// as one line to the file that TAMO_TEST_ONLY_TRACE names. Only builds that
// trust a test certificate compile the file in (src/base/CMakeLists.txt); in
// a user's shell this does nothing and reads no environment.
void test_trace(std::initializer_list<std::string_view> parts) noexcept;

}  // namespace tamo
