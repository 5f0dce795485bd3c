// The scheme's registry layout and the three operations on it.
#include <string>

#include <gtest/gtest.h>

#include "base/utf16.hpp"
#include "deeplink/scheme_registration.hpp"
#include "registry/memory_registry.hpp"

namespace tamo::deeplink {
namespace {

using registry::Access;
using registry::Hive;
using registry::MemoryRegistry;
using registry::ValueType;

constexpr const char kProgram[] = "C:\\Apps\\Tamo\\tamo.exe";

std::string text(const MemoryRegistry& reg, Hive hive, const std::string& key, const std::string& name) {
    auto v = reg.value(hive, key, name);
    if (!v) return "<missing>";
    EXPECT_EQ(v->type, ValueType::Sz) << key << " " << name;
    EXPECT_EQ(v->data, utf16le_with_nul(utf16le_to_utf8(v->data))) << "stored with its NUL";
    return utf16le_to_utf8(v->data);
}

TEST(SchemeRegistration, WritesTheLayoutByteForByte) {
    MemoryRegistry reg;
    SchemeRegistration s{reg, "ru.tamoapp.tamo", kProgram};
    ASSERT_TRUE(s.register_scheme("tamo").has_value());

    const std::string key = "Software\\Classes\\tamo";
    EXPECT_EQ(text(reg, Hive::CurrentUser, key, ""), "URL:ru.tamoapp.tamo protocol");
    EXPECT_EQ(text(reg, Hive::CurrentUser, key, "URL Protocol"), "");
    EXPECT_EQ(reg.value(Hive::CurrentUser, key, "URL Protocol")->data, (Bytes{0, 0}));
    EXPECT_EQ(text(reg, Hive::CurrentUser, key + "\\DefaultIcon", ""), "C:\\Apps\\Tamo\\tamo.exe,0");
    EXPECT_EQ(text(reg, Hive::CurrentUser, key + "\\shell\\open\\command", ""),
              "\"C:\\Apps\\Tamo\\tamo.exe\" \"%1\"");
    EXPECT_EQ(s.is_registered("tamo"), true);
}

TEST(SchemeRegistration, IsRegisteredComparesTheWholeCommand) {
    const std::string cmd = "Software\\Classes\\tamo\\shell\\open\\command";
    struct Case {
        std::string command;
        bool expected;
    } cases[] = {
        {"\"C:\\Apps\\Tamo\\tamo.exe\" \"%1\"", true},
        {"\"D:\\Other\\tamo.exe\" \"%1\"", false},
        {"C:\\Apps\\Tamo\\tamo.exe \"%1\"", false},
        {"\"C:\\Apps\\Tamo\\tamo.exe\" %1", false},
        {"\"C:\\Apps\\Tamo\\tamo.exe\" \"%1\" --extra", false},
    };
    for (const auto& c : cases) {
        MemoryRegistry reg;
        reg.put(Hive::CurrentUser, cmd, "", registry::string_value(c.command));
        SchemeRegistration s{reg, "ru.tamoapp.tamo", kProgram};
        EXPECT_EQ(s.is_registered("tamo"), c.expected) << c.command;
    }
}

TEST(SchemeRegistration, MachineWideRegistrationCountsThroughTheMergedView) {
    MemoryRegistry reg;
    reg.put(Hive::LocalMachine, "Software\\Classes\\tamo\\shell\\open\\command", "",
            registry::string_value(open_command(kProgram)));
    SchemeRegistration s{reg, "ru.tamoapp.tamo", kProgram};
    EXPECT_EQ(s.is_registered("tamo"), true);
    EXPECT_EQ(s.is_registered("other"), false);
}

TEST(SchemeRegistration, UnregisterRemovesMachineThenUserTrees) {
    MemoryRegistry reg;
    SchemeRegistration s{reg, "ru.tamoapp.tamo", kProgram};
    ASSERT_TRUE(s.register_scheme("tamo").has_value());
    reg.put(Hive::LocalMachine, "Software\\Classes\\tamo\\shell\\open\\command", "", registry::string_value("x"));
    reg.put(Hive::CurrentUser, "Software\\Classes\\tamox", "", registry::string_value("keep"));

    ASSERT_TRUE(s.unregister_scheme("tamo").has_value());
    EXPECT_FALSE(reg.has_key(Hive::LocalMachine, "Software\\Classes\\tamo"));
    EXPECT_FALSE(reg.has_key(Hive::CurrentUser, "Software\\Classes\\tamo"));
    EXPECT_FALSE(reg.has_key(Hive::CurrentUser, "Software\\Classes\\tamo\\DefaultIcon"));
    EXPECT_TRUE(reg.has_key(Hive::CurrentUser, "Software\\Classes\\tamox"));
    EXPECT_EQ(s.is_registered("tamo"), false);
    EXPECT_TRUE(s.unregister_scheme("tamo").has_value());  // nothing left: nothing to do
}

TEST(SchemeRegistration, MachineWideFailureStopsBeforeTheUsersTree) {
    MemoryRegistry reg;
    SchemeRegistration s{reg, "ru.tamoapp.tamo", kProgram};
    ASSERT_TRUE(s.register_scheme("tamo").has_value());
    reg.put(Hive::LocalMachine, "Software\\Classes\\tamo", "", registry::string_value("x"));
    reg.deny(Hive::LocalMachine, "Software\\Classes\\tamo", Access::ReadWrite);

    EXPECT_EQ(s.unregister_scheme("tamo").error().message, "Access is denied. (os error 5)");
    EXPECT_TRUE(reg.has_key(Hive::CurrentUser, "Software\\Classes\\tamo"));
}

TEST(SchemeRegistration, ProgramPathLosesAVerbatimPrefixWhereItStaysValid) {
    EXPECT_EQ(registered_program_path("\\\\?\\C:\\Apps\\tamo.exe"), "C:\\Apps\\tamo.exe");
    EXPECT_EQ(registered_program_path("\\\\?\\UNC\\server\\share\\tamo.exe"), "\\\\server\\share\\tamo.exe");
    EXPECT_EQ(registered_program_path("C:\\Apps\\tamo.exe"), "C:\\Apps\\tamo.exe");
    const std::string longer = "\\\\?\\C:\\" + std::string(300, 'a') + "\\tamo.exe";
    EXPECT_EQ(registered_program_path(longer), longer);
}

}  // namespace
}  // namespace tamo::deeplink
