// The shell's one way to standard error, the exception firewall that uses it,
// and the test-only trace that a user's build leaves out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/diagnostics.hpp"
#include "base/firewall.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Empty `value`: the variable goes.
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    ASSERT_EQ(::_putenv_s(name, value.c_str()), 0);
#else
    ASSERT_EQ(value.empty() ? ::unsetenv(name) : ::setenv(name, value.c_str(), 1), 0);
#endif
}

TEST(Diagnostics, OneLineUnderOnePrefix) {
    CaptureStderr();
    tamo::diagnose({"cannot open ", "an address", " in the browser"});
    tamo::diagnose({});
    EXPECT_EQ(GetCapturedStderr(), "tamo: cannot open an address in the browser\ntamo: \n");
}

TEST(Diagnostics, ALongLineIsCutAndStillEnds) {
    const std::string long_part(5000, 'x');
    CaptureStderr();
    tamo::diagnose({long_part, "tail"});
    const std::string out = GetCapturedStderr();
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_TRUE(out.starts_with("tamo: xxx"));
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find("tail"), std::string::npos);
}

TEST(Firewall, AFailureIsOneLineAndTheFallback) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int result;
        std::string line;
    };
    const Case cases[] = {
        {"no failure", [] { return 5; }, 5, ""},
        {"a standard exception", []() -> int { throw std::runtime_error("boom"); }, -1,
         "tamo: where failed: boom\n"},
        {"anything else thrown", []() -> int { throw 42; }, -1, "tamo: where failed\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        const int got = tamo::firewall("where", -1, c.body);
        EXPECT_EQ(got, c.result) << c.name;
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.name;
    }
    CaptureStderr();
    tamo::firewall("void entry", [] { throw std::bad_alloc(); });
    EXPECT_EQ(GetCapturedStderr(), "tamo: void entry failed: std::bad_alloc\n");
}

// A build that trusts a test certificate appends each trace line to the file
// TAMO_TEST_ONLY_TRACE names; any other build neither reads the variable nor
// writes anything, to standard error or elsewhere.
TEST(TestTrace, OnlyTestBuildsWriteIt) {
    const auto file = std::filesystem::path(testing::TempDir()) / "tamo-trace-test.log";
    std::filesystem::remove(file);
    set_env("TAMO_TEST_ONLY_TRACE", file.string());
    CaptureStderr();
    tamo::test_trace({"main loads ", "https://example.test/?chat=1", " again"});
    tamo::test_trace({"main: the network is back"});
    EXPECT_EQ(GetCapturedStderr(), "");
    set_env("TAMO_TEST_ONLY_TRACE", "");
#ifdef TAMO_TRACE_COMPILED_IN
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "main loads https://example.test/?chat=1 again\nmain: the network is back\n");
#else
    EXPECT_FALSE(std::filesystem::exists(file));
#endif
    std::filesystem::remove(file);
}

}  // namespace
