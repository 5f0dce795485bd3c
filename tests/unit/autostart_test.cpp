// Launch at login over the in-memory registry: values byte for byte, and the
// is_enabled decision table.
#include <string>

#include <gtest/gtest.h>

#include "autostart/autostart.hpp"
#include "base/utf16.hpp"
#include "registry/memory_registry.hpp"

namespace tamo::autostart {
namespace {

using registry::Access;
using registry::Hive;
using registry::MemoryRegistry;
using registry::Value;
using registry::ValueType;

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh profile has both keys, and no values of ours.
        reg.put(Hive::CurrentUser, kRunKey, "Other", registry::string_value("x"));
        reg.put(Hive::CurrentUser, kApprovalKey, "Other", Value{ValueType::Binary, Bytes(12, 0)});
    }
    std::optional<Value> run_value() { return reg.value(Hive::CurrentUser, kRunKey, "Tamo"); }
    std::optional<Value> approval_value() { return reg.value(Hive::CurrentUser, kApprovalKey, "Tamo"); }

    MemoryRegistry reg;
    RegistryAutostart autostart{reg, AutostartEntry{"Tamo", "C:\\Program Files\\Tamo\\tamo.exe", {}}};
};

TEST_F(AutostartTest, EnableWritesTheQuotedPathWithOneSpaceAndTheApproval) {
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable().has_value());
    ASSERT_TRUE(autostart.enable().has_value());  // twice is fine

    const auto run = run_value();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, ValueType::Sz);
    // UTF-16LE with the NUL counted in the stored length.
    const std::string text = "\"C:\\Program Files\\Tamo\\tamo.exe\" ";
    EXPECT_EQ(run->data.size(), (text.size() + 1) * 2);
    EXPECT_EQ(run->data, utf16le_with_nul(text));
    EXPECT_EQ(run->data[0], '"');
    EXPECT_EQ(run->data[1], 0);

    const auto approval = approval_value();
    ASSERT_TRUE(approval);
    EXPECT_EQ(approval->type, ValueType::Binary);
    EXPECT_EQ(approval->data, (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(AutostartTest, CommandLineJoinsArgumentsWithSpaces) {
    EXPECT_EQ(command_line({"T", "C:\\t.exe", {}}), "\"C:\\t.exe\" ");
    EXPECT_EQ(command_line({"T", "C:\\t.exe", {"--a", "b"}}), "\"C:\\t.exe\" --a b");
}

TEST_F(AutostartTest, DisableRemovesOnlyTheRunValue) {
    ASSERT_TRUE(autostart.enable().has_value());
    ASSERT_TRUE(autostart.disable().has_value());
    EXPECT_FALSE(run_value());
    EXPECT_TRUE(approval_value());
    EXPECT_EQ(autostart.is_enabled(), false);

    const auto again = autostart.disable();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "The system cannot find the file specified. (os error 2)");
}

TEST_F(AutostartTest, EnableRewritesASwitchedOffApproval) {
    reg.put(Hive::CurrentUser, kApprovalKey, "Tamo", Value{ValueType::Binary, Bytes{3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_EQ(approval_value()->data, approved_value());
    EXPECT_EQ(autostart.is_enabled(), true);
}

TEST_F(AutostartTest, EnableSucceedsWithoutAnApprovalKeyToWrite) {
    reg.deny(Hive::CurrentUser, kApprovalKey, Access::SetValue);
    ASSERT_TRUE(autostart.enable().has_value());
    EXPECT_TRUE(run_value());
    EXPECT_FALSE(approval_value());
}

TEST_F(AutostartTest, FailuresCarryTheSystemText) {
    reg.deny_writes(Hive::CurrentUser, kRunKey);
    EXPECT_EQ(autostart.enable().error().message, "Access is denied. (os error 5)");

    MemoryRegistry empty;  // no Run key at all: it is never created
    RegistryAutostart a{empty, {"Tamo", "C:\\t.exe", {}}};
    EXPECT_EQ(a.enable().error().message, "The system cannot find the file specified. (os error 2)");
    EXPECT_EQ(a.is_enabled().error().message, "The system cannot find the file specified. (os error 2)");
    EXPECT_FALSE(empty.has_key(Hive::CurrentUser, kRunKey));
}

struct EnabledCase {
    std::string name;
    std::optional<Value> run;
    std::optional<Value> approval;  // nullopt: no value
    bool approval_key = true;
    bool expected = false;
};

class IsEnabledTable : public ::testing::TestWithParam<EnabledCase> {};

Value sz(ValueType t, const std::string& text) { return Value{t, utf16le_with_nul(text)}; }
Value bin(Bytes b) { return Value{ValueType::Binary, std::move(b)}; }

TEST_P(IsEnabledTable, Decides) {
    const auto& c = GetParam();
    MemoryRegistry reg;
    reg.put(Hive::CurrentUser, kRunKey, "Unrelated", sz(ValueType::Sz, "x"));
    if (c.run) reg.put(Hive::CurrentUser, kRunKey, "Tamo", *c.run);
    if (c.approval_key) reg.put(Hive::CurrentUser, kApprovalKey, "Unrelated", bin({}));
    if (c.approval) reg.put(Hive::CurrentUser, kApprovalKey, "Tamo", *c.approval);
    RegistryAutostart a{reg, {"Tamo", "C:\\t.exe", {}}};
    EXPECT_EQ(a.is_enabled(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsEnabledTable,
    ::testing::Values(
        EnabledCase{"no_value", std::nullopt, std::nullopt, true, false},
        EnabledCase{"sz", sz(ValueType::Sz, "\"C:\\t.exe\" "), std::nullopt, true, true},
        EnabledCase{"expand_sz", sz(ValueType::ExpandSz, "%X%\\t.exe"), std::nullopt, true, true},
        EnabledCase{"multi_sz", sz(ValueType::MultiSz, "a"), std::nullopt, true, true},
        EnabledCase{"dword", Value{ValueType::Dword, {1, 0, 0, 0}}, std::nullopt, true, false},
        EnabledCase{"other_path_counts", sz(ValueType::Sz, "\"D:\\other.exe\""), std::nullopt, true, true},
        EnabledCase{"approved", sz(ValueType::Sz, "x"), bin(approved_value()), true, true},
        EnabledCase{"switched_off", sz(ValueType::Sz, "x"), bin({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true, false},
        EnabledCase{"only_last_8_bytes_count", sz(ValueType::Sz, "x"), bin({9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}), true, true},
        EnabledCase{"short_approval_is_approved", sz(ValueType::Sz, "x"), bin({1, 1, 1, 1, 1, 1, 1}), true, true},
        EnabledCase{"exactly_8_non_zero", sz(ValueType::Sz, "x"), bin({0, 0, 0, 0, 0, 0, 0, 1}), true, false},
        EnabledCase{"no_approval_key", sz(ValueType::Sz, "x"), std::nullopt, false, true},
        EnabledCase{"switched_off_without_run_value", std::nullopt, bin({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true, false}),
    [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace tamo::autostart
