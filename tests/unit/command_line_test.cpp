// Which command lines carry a deep link.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deeplink/command_line.hpp"

namespace tamo::deeplink {
namespace {

struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;  // serialised address
};

class CommandLineRule : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineRule, TakesOneAddressOfAConfiguredScheme) {
    const std::vector<std::string> schemes{"tamo"};
    auto url = address_from_command_line(GetParam().args, schemes);
    std::optional<std::string> got;
    if (url) got = url->href();
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineRule,
    ::testing::Values(Case{{"C:\\Apps\\tamo.exe", "tamo://chat/abc"}, "tamo://chat/abc"},
                      Case{{"tamo", "TAMO://chat/abc"}, "tamo://chat/abc"},    // the parser lowers the scheme
                      Case{{"tamo", "tamo://profile/x"}, "tamo://profile/x"},  // mapping decides later
                      Case{{"tamo"}, std::nullopt}, Case{{}, std::nullopt},
                      Case{{"tamo", "tamo://chat/a", "tamo://chat/b"}, std::nullopt},
                      Case{{"tamo", "--flag", "tamo://chat/a"}, std::nullopt},
                      Case{{"tamo", "not an address"}, std::nullopt},
                      Case{{"tamo", "https://chat.tamoapp.ru/"}, std::nullopt},
                      Case{{"tamo", "tamox://chat/abc"}, std::nullopt}, Case{{"tamo", ""}, std::nullopt}));

TEST(CommandLineRule, ComparesWithEveryConfiguredScheme) {
    const std::vector<std::string> schemes{"tamo", "https"};
    const std::vector<std::string> args{"tamo", "https://chat.tamoapp.ru/x"};
    EXPECT_TRUE(address_from_command_line(args, schemes).has_value());
    EXPECT_FALSE(address_from_command_line(args, std::vector<std::string>{}).has_value());
}

}  // namespace
}  // namespace tamo::deeplink
