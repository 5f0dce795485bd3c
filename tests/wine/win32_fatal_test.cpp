// The fatal stop and the immediate exit, in a real child process: what
// reaches standard error, the exit status the system reports, and that no
// exit handler, destructor or exception filter runs.
#include <gtest/gtest.h>

#include "process_runner.hpp"

namespace tamo::platform::win32::testing {
namespace {

// STATUS_STACK_BUFFER_OVERRUN: how the system reports a fast-fail.
constexpr std::uint32_t kFastFailStatus = 0xC0000409;

std::wstring helper() {
    return helper_path(L"tamo_fatal_helper.exe");
}

TEST(FatalStop, WritesTheMessageThenFastFailsWithoutAnyHandler) {
    const auto done = run_process(helper(), L"tamo_fatal_helper.exe fatal \"failed to run Tamo\"");
    EXPECT_EQ(done.exit_code, kFastFailStatus);
    EXPECT_EQ(done.err, "failed to run Tamo\n");
    EXPECT_EQ(done.out, "");
}

TEST(FatalStop, ImmediateExitKeepsTheStatusAndRunsNoHandler) {
    for (const auto& [arguments, status] : {std::pair{L" exit 0", 0u}, std::pair{L" exit 3", 3u}}) {
        const auto done = run_process(helper(), std::wstring(L"tamo_fatal_helper.exe") + arguments);
        EXPECT_EQ(done.exit_code, status);
        EXPECT_EQ(done.err, "");
    }
}

}  // namespace
}  // namespace tamo::platform::win32::testing
