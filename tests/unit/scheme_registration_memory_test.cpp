// Scheme registration where only the in-memory registry can play the system
// (a key that refuses access), and the program path rule.
#include <string>

#include <gtest/gtest.h>

#include "deeplink/scheme_registration.hpp"
#include "registry/memory_registry.hpp"

namespace tamo::deeplink {
namespace {

using registry::Access;
using registry::Hive;
using registry::MemoryRegistry;

// The scheme is registered for the user, then a machine-wide key that refuses access is put beside
// it. Unregistering starts with the machine's tree, so the refusal comes back as the error and the
// user's key must still be there.
TEST(SchemeRegistrationDenied, MachineWideFailureStopsBeforeTheUsersTree) {
    MemoryRegistry reg;
    SchemeRegistration s{reg, "ru.tamoapp.tamo", "C:\\Apps\\Tamo\\tamo.exe"};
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
    // 7 + 300 + 9 = 316 characters. Even without the prefix the path is longer than the classic
    // Windows limit of 260, so it is kept unchanged.
    const std::string longer = "\\\\?\\C:\\" + std::string(300, 'a') + "\\tamo.exe";
    EXPECT_EQ(registered_program_path(longer), longer);
}

}  // namespace
}  // namespace tamo::deeplink
