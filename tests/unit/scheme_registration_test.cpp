// The scheme's registry layout and the three operations on it, on each
// registry of registry_harnesses().
#include <string>

#include <gtest/gtest.h>

#include "base/utf16.hpp"
#include "deeplink/scheme_registration.hpp"
#include "registry_harness.hpp"

namespace tamo::deeplink {
namespace {

using registry::Hive;
using registry::ValueType;
using registry::testing::HarnessFactory;
using registry::testing::RegistryHarness;

constexpr const char kProgram[] = "C:\\Apps\\Tamo\\tamo.exe";
constexpr const char kKey[] = "Software\\Classes\\tamo";
constexpr const char kCommandKey[] = "Software\\Classes\\tamo\\shell\\open\\command";

// Runs each TEST_P once per harness. The tests register through h->registry() and check through h
// itself, so a mistake in the code's own reading cannot hide a mistake in its writing.
class SchemeRegistrationTest : public ::testing::TestWithParam<HarnessFactory> {
protected:
    // A harness may stand on a registry that outlives the test, so the keys these tests use are
    // cleared from both hives before each one.
    void SetUp() override {
        h = GetParam().make();
        for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
            for (const char* scheme : {"tamo", "tamox", "other"})
                h->remove_key(hive, std::string("Software\\Classes\\") + scheme);
        }
    }

    // The stored text of a REG_SZ value, checked to carry its NUL.
    std::string text(Hive hive, const std::string& key, const std::string& name) {
        // A missing value becomes a readable text that fails the caller's comparison, instead of
        // an empty optional being read.
        auto v = h->value(hive, key, name);
        if (!v) return "<missing>";
        EXPECT_EQ(v->type, ValueType::Sz) << key << " " << name;
        // Decodes and encodes again: data stored without the terminator would come back two bytes
        // longer and fail. The check is not fatal, so the text is still returned for the caller to
        // compare.
        EXPECT_EQ(v->data, utf16le_with_nul(utf16le_to_utf8(v->data))) << "stored with its NUL";
        return utf16le_to_utf8(v->data);
    }

    // is_registered looks through HKEY_CLASSES_ROOT. Where that shows only
    // the machine's classes, the user's command is copied there as well, as
    // a machine-wide registration would have it.
    void show_in_classes_root() {
        if (h->classes_root_merges_user()) return;
        // Copies the command only, and only if the user has one; with none, the machine's hive
        // stays as it is.
        if (auto v = h->value(Hive::CurrentUser, kCommandKey, ""))
            h->put(Hive::LocalMachine, kCommandKey, "", *v);
    }

    std::unique_ptr<RegistryHarness> h;
};

TEST_P(SchemeRegistrationTest, WritesTheLayoutByteForByte) {
    SchemeRegistration s{h->registry(), "ru.tamoapp.tamo", kProgram};
    ASSERT_TRUE(s.register_scheme("tamo").has_value());

    const std::string key = kKey;
    EXPECT_EQ(text(Hive::CurrentUser, key, ""), "URL:ru.tamoapp.tamo protocol");
    EXPECT_EQ(text(Hive::CurrentUser, key, "URL Protocol"), "");
    // An empty string is stored as a single UTF-16 NUL, two zero bytes, and not as data of length
    // zero.
    EXPECT_EQ(h->value(Hive::CurrentUser, key, "URL Protocol")->data, (Bytes{0, 0}));
    EXPECT_EQ(text(Hive::CurrentUser, key + "\\DefaultIcon", ""), "C:\\Apps\\Tamo\\tamo.exe,0");
    EXPECT_EQ(text(Hive::CurrentUser, key + "\\shell\\open\\command", ""),
              "\"C:\\Apps\\Tamo\\tamo.exe\" \"%1\"");
    // Has to come before show_in_classes_root, which may itself write this key to the machine's
    // hive.
    EXPECT_FALSE(h->has_key(Hive::LocalMachine, key)) << "the user's registration only";

    show_in_classes_root();
    EXPECT_EQ(s.is_registered("tamo"), true);
    ASSERT_TRUE(s.register_scheme("tamo").has_value()) << "registering again replaces the values";
}

// Only the exact command counts: another program, missing quotes around the program or around %1,
// or one more argument each make the scheme count as not registered.
TEST_P(SchemeRegistrationTest, IsRegisteredComparesTheWholeCommand) {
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
    SchemeRegistration s{h->registry(), "ru.tamoapp.tamo", kProgram};
    // Each round overwrites the same default value and copies it again where needed, so the cases
    // need no clean-up between them.
    for (const auto& c : cases) {
        h->put(Hive::CurrentUser, kCommandKey, "", registry::string_value(c.command));
        show_in_classes_root();
        EXPECT_EQ(s.is_registered("tamo"), c.expected) << c.command;
    }
}

TEST_P(SchemeRegistrationTest, MachineWideRegistrationCountsThroughTheMergedView) {
    // Nothing is written for the user here, so a true answer can only come from the machine's
    // command seen through the merged view.
    h->put(Hive::LocalMachine, kCommandKey, "", registry::string_value(open_command(kProgram)));
    SchemeRegistration s{h->registry(), "ru.tamoapp.tamo", kProgram};
    EXPECT_EQ(s.is_registered("tamo"), true);
    EXPECT_EQ(s.is_registered("other"), false);
}

TEST_P(SchemeRegistrationTest, UnregisterRemovesMachineThenUserTrees) {
    SchemeRegistration s{h->registry(), "ru.tamoapp.tamo", kProgram};
    ASSERT_TRUE(s.register_scheme("tamo").has_value());
    // The command is not this program's, yet the tree must go too: unregistering removes the key
    // whatever it holds.
    h->put(Hive::LocalMachine, kCommandKey, "", registry::string_value("x"));
    // This key's name begins with the removed one's; it guards against deleting by text prefix
    // instead of by whole key name.
    h->put(Hive::CurrentUser, "Software\\Classes\\tamox", "", registry::string_value("keep"));

    ASSERT_TRUE(s.unregister_scheme("tamo").has_value());
    EXPECT_FALSE(h->has_key(Hive::LocalMachine, kKey));
    EXPECT_FALSE(h->has_key(Hive::CurrentUser, kKey));
    EXPECT_FALSE(h->has_key(Hive::CurrentUser, std::string(kKey) + "\\DefaultIcon"));
    EXPECT_TRUE(h->has_key(Hive::CurrentUser, "Software\\Classes\\tamox"));
    EXPECT_EQ(s.is_registered("tamo"), false);
    EXPECT_TRUE(s.unregister_scheme("tamo").has_value());  // nothing left: nothing to do
}

// The harness name becomes the last part of each test's name, so two harnesses of one program must
// not share a name.
INSTANTIATE_TEST_SUITE_P(Registries, SchemeRegistrationTest,
                         ::testing::ValuesIn(registry::testing::registry_harnesses()),
                         [](const auto& tp) { return tp.param.name; });

}  // namespace
}  // namespace tamo::deeplink
