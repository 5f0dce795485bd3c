// Launch at login where only the in-memory registry can play the system:
// keys that refuse access.
#include <gtest/gtest.h>

#include "autostart/autostart.hpp"
#include "registry/memory_registry.hpp"

namespace tamo::autostart {
namespace {

using registry::Access;
using registry::Hive;
using registry::MemoryRegistry;
using registry::Value;
using registry::ValueType;

TEST(AutostartCommandLine, JoinsArgumentsWithSpaces) {
    EXPECT_EQ(command_line({"T", "C:\\t.exe", {}}), "\"C:\\t.exe\" ");
    EXPECT_EQ(command_line({"T", "C:\\t.exe", {"--a", "b"}}), "\"C:\\t.exe\" --a b");
}

class AutostartDenied : public ::testing::Test {
protected:
    void SetUp() override {
        reg.put(Hive::CurrentUser, kRunKey, "Other", registry::string_value("x"));
        reg.put(Hive::CurrentUser, kApprovalKey, "Other", Value{ValueType::Binary, Bytes(12, 0)});
    }
    MemoryRegistry reg;
    RegistryAutostart autostart{reg, AutostartEntry{"Tamo", "C:\\Program Files\\Tamo\\tamo.exe", {}}};
};

TEST_F(AutostartDenied, EnableSucceedsWhenTheApprovalKeyCannotBeOpenedForWriting) {
    reg.deny(Hive::CurrentUser, kApprovalKey, Access::SetValue);
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_TRUE(reg.value(Hive::CurrentUser, kRunKey, "Tamo"));
    EXPECT_FALSE(reg.value(Hive::CurrentUser, kApprovalKey, "Tamo"));
}

TEST_F(AutostartDenied, AWriteFailureCarriesTheSystemText) {
    reg.deny_writes(Hive::CurrentUser, kRunKey);
    EXPECT_EQ(autostart.enable().error().message, "Access is denied. (os error 5)");
}

}  // namespace
}  // namespace tamo::autostart
