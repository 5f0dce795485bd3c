// Launch at login on each registry of registry_harnesses(): values byte for
// byte, and the is_enabled decision table.
#include <string>

#include <gtest/gtest.h>

#include "autostart/autostart.hpp"
#include "base/utf16.hpp"
#include "registry_harness.hpp"

namespace tamo::autostart {
namespace {

using registry::Hive;
using registry::Value;
using registry::ValueType;
using registry::testing::HarnessFactory;
using registry::testing::RegistryHarness;

Value sz(ValueType t, const std::string& text) {
    return Value{t, utf16le_with_nul(text)};
}
Value bin(Bytes b) {
    return Value{ValueType::Binary, std::move(b)};
}

// Both keys start empty of our values; a test removes what it must not have.
std::unique_ptr<RegistryHarness> fresh(const HarnessFactory& factory) {
    auto h = factory.make();
    h->remove_key(Hive::CurrentUser, kRunKey);
    h->remove_key(Hive::CurrentUser, kApprovalKey);
    return h;
}

class AutostartTest : public ::testing::TestWithParam<HarnessFactory> {
protected:
    void SetUp() override {
        // A fresh profile has both keys, and no values of ours.
        h = fresh(GetParam());
        h->put(Hive::CurrentUser, kRunKey, "Other", registry::string_value("x"));
        h->put(Hive::CurrentUser, kApprovalKey, "Other", bin(Bytes(12, 0)));
        service = std::make_unique<RegistryAutostart>(
            h->registry(), AutostartEntry{"Tamo", "C:\\Program Files\\Tamo\\tamo.exe", {}});
    }
    std::optional<Value> run_value() { return h->value(Hive::CurrentUser, kRunKey, "Tamo"); }
    std::optional<Value> approval_value() { return h->value(Hive::CurrentUser, kApprovalKey, "Tamo"); }

    std::unique_ptr<RegistryHarness> h;
    std::unique_ptr<RegistryAutostart> service;
};

TEST_P(AutostartTest, EnableWritesTheQuotedPathWithOneSpaceAndTheApproval) {
    EXPECT_EQ(service->is_enabled(), false);
    ASSERT_TRUE(service->enable().has_value());
    ASSERT_TRUE(service->enable().has_value());  // twice is fine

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
    EXPECT_EQ(service->is_enabled(), true);
    EXPECT_TRUE(h->value(Hive::CurrentUser, kRunKey, "Other")) << "other programs' entries stay";
}

TEST_P(AutostartTest, DisableRemovesOnlyTheRunValue) {
    ASSERT_TRUE(service->enable().has_value());
    ASSERT_TRUE(service->disable().has_value());
    EXPECT_FALSE(run_value());
    EXPECT_TRUE(approval_value());
    EXPECT_EQ(service->is_enabled(), false);

    const auto again = service->disable();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, h->error_text(registry::kFileNotFound));
}

TEST_P(AutostartTest, EnableRewritesASwitchedOffApproval) {
    h->put(Hive::CurrentUser, kApprovalKey, "Tamo", bin({3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(service->enable().has_value());
    EXPECT_EQ(approval_value()->data, approved_value());
    EXPECT_EQ(service->is_enabled(), true);
}

TEST_P(AutostartTest, WithoutAnApprovalKeyEnableWritesOnlyTheRunValue) {
    h->remove_key(Hive::CurrentUser, kApprovalKey);
    ASSERT_TRUE(service->enable().has_value());
    EXPECT_TRUE(run_value());
    EXPECT_FALSE(h->has_key(Hive::CurrentUser, kApprovalKey)) << "never created";
    EXPECT_EQ(service->is_enabled(), true);
}

TEST_P(AutostartTest, AMissingRunKeyIsAFailureAndIsNeverCreated) {
    h->remove_key(Hive::CurrentUser, kRunKey);
    const std::string missing = h->error_text(registry::kFileNotFound);
    EXPECT_EQ(service->enable().error().message, missing);
    EXPECT_EQ(service->is_enabled().error().message, missing);
    EXPECT_EQ(service->disable().error().message, missing);
    EXPECT_FALSE(h->has_key(Hive::CurrentUser, kRunKey));
}

INSTANTIATE_TEST_SUITE_P(Registries, AutostartTest,
                         ::testing::ValuesIn(registry::testing::registry_harnesses()),
                         [](const auto& tp) { return tp.param.name; });

struct EnabledCase {
    std::string name;
    std::optional<Value> run;
    std::optional<Value> approval;  // nullopt: no value
    bool approval_key = true;
    bool expected = false;
};

class IsEnabledTable : public ::testing::TestWithParam<std::tuple<HarnessFactory, EnabledCase>> {};

TEST_P(IsEnabledTable, Decides) {
    const auto& [factory, c] = GetParam();
    auto h = fresh(factory);
    h->put(Hive::CurrentUser, kRunKey, "Unrelated", sz(ValueType::Sz, "x"));
    if (c.run) h->put(Hive::CurrentUser, kRunKey, "Tamo", *c.run);
    if (c.approval_key) h->put(Hive::CurrentUser, kApprovalKey, "Unrelated", bin({}));
    if (c.approval) h->put(Hive::CurrentUser, kApprovalKey, "Tamo", *c.approval);
    RegistryAutostart a{h->registry(), {"Tamo", "C:\\t.exe", {}}};
    EXPECT_EQ(a.is_enabled(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsEnabledTable,
    ::testing::Combine(
        ::testing::ValuesIn(registry::testing::registry_harnesses()),
        ::testing::Values(
            EnabledCase{"no_value", std::nullopt, std::nullopt, true, false},
            EnabledCase{"sz", sz(ValueType::Sz, "\"C:\\t.exe\" "), std::nullopt, true, true},
            EnabledCase{"expand_sz", sz(ValueType::ExpandSz, "%X%\\t.exe"), std::nullopt, true, true},
            EnabledCase{"multi_sz", sz(ValueType::MultiSz, "a"), std::nullopt, true, true},
            EnabledCase{"dword", Value{ValueType::Dword, {1, 0, 0, 0}}, std::nullopt, true, false},
            EnabledCase{"other_path_counts", sz(ValueType::Sz, "\"D:\\other.exe\""), std::nullopt, true,
                        true},
            EnabledCase{"approved", sz(ValueType::Sz, "x"), bin(approved_value()), true, true},
            EnabledCase{"switched_off", sz(ValueType::Sz, "x"), bin({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                        true, false},
            EnabledCase{"only_last_8_bytes_count", sz(ValueType::Sz, "x"),
                        bin({9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}), true, true},
            EnabledCase{"short_approval_is_approved", sz(ValueType::Sz, "x"), bin({1, 1, 1, 1, 1, 1, 1}),
                        true, true},
            EnabledCase{"exactly_8_non_zero", sz(ValueType::Sz, "x"), bin({0, 0, 0, 0, 0, 0, 0, 1}), true,
                        false},
            EnabledCase{"no_approval_key", sz(ValueType::Sz, "x"), std::nullopt, false, true},
            EnabledCase{"switched_off_without_run_value", std::nullopt,
                        bin({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true, false})),
    [](const auto& tp) { return std::get<0>(tp.param).name + "_" + std::get<1>(tp.param).name; });

}  // namespace
}  // namespace tamo::autostart
