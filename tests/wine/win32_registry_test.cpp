// What the behaviour tests leave to the real registry itself: how failures
// read, value types and sizes passed through untouched, names in any script,
// and paths that must never reach RegDeleteTreeW.
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "base/utf16.hpp"
#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_registry.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

using registry::Access;
using registry::Hive;
using registry::Value;
using registry::ValueType;

// A path below HKEY_CURRENT_USER. SetUp and TearDown delete this whole tree, so nothing that has
// to outlive a test may be kept under it.
constexpr const char kScratch[] = "Software\\TamoTests\\Scratch";

class Win32RegistryTest : public ::testing::Test {
protected:
    // The result is not checked because the key is usually missing, which is the state wanted. The
    // Windows call is made directly, so clearing up does not rest on delete_tree, which is itself
    // under test.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, widen(kScratch).c_str()); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, widen(kScratch).c_str()); }
    Win32Registry reg;
};

TEST_F(Win32RegistryTest, FailuresReadAsTheSystemTextAndTheCode) {
    auto missing = reg.open(Hive::CurrentUser, kScratch, Access::Read);
    ASSERT_FALSE(missing);
    const std::string& text = missing.error().message;
    EXPECT_TRUE(text.ends_with(". (os error 2)")) << text;  // one line: the system's own line end is gone
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(text, system_message(2) + " (os error 2)");
    // The line above has system_message on both sides in effect, so this shows that code 2 has a
    // text of its own and 0xDEADBEEF, which has none, gets the fallback.
    EXPECT_NE(system_message(2), "Unknown error");
    EXPECT_EQ(system_message(0xDEADBEEF), "Unknown error");
}

TEST_F(Win32RegistryTest, CreateMakesParentsAndValuesKeepTypeAndBytes) {
    auto key = reg.create(Hive::CurrentUser, std::string(kScratch) + "\\a\\b", Access::ReadWrite);
    ASSERT_TRUE(key) << key.error().message;
    const Value values[] = {
        {ValueType::Sz, utf16le_with_nul("text")},
        {ValueType::Binary, {}},
        {ValueType::Binary, Bytes(70000, 0x5A)},  // larger than any first guess
        {ValueType::Dword, {1, 2, 3, 4}},
        {static_cast<ValueType>(11), {1, 2, 3, 4, 5, 6, 7, 8}},  // REG_QWORD, not named here
        {ValueType::Sz, {'x', 0}},  // not NUL-terminated as UTF-16: stored as given
    };
    for (const auto& v : values) {
        // Each pass overwrites the same value, so the stored type and size must follow: 0 bytes,
        // then 70000, then 4. An empty value has to read back as present and empty, not as
        // missing.
        ASSERT_TRUE((*key)->set("v", v));
        EXPECT_EQ((*key)->get("V"), v) << "names ignore case";
    }
    EXPECT_TRUE(reg.open(Hive::CurrentUser, std::string(kScratch) + "\\a", Access::Read));
}

TEST_F(Win32RegistryTest, NamesAndTextOutsideAsciiRoundTrip) {
    const std::string path = std::string(kScratch) + "\\Тамо ✓";
    auto key = reg.create(Hive::CurrentUser, path, Access::ReadWrite);
    ASSERT_TRUE(key);
    ASSERT_TRUE((*key)->set("имя", registry::string_value("значение 🙂")));

    // Read back through the wide API itself: a conversion wrong in the same way for writing and
    // reading would pass a round trip through Win32Registry alone.
    HKEY raw = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TamoTests\\Scratch\\\u0422\u0430\u043c\u043e \u2713", 0,
                      KEY_QUERY_VALUE, &raw),
        ERROR_SUCCESS);
    wchar_t data[32] = {};
    DWORD size = sizeof(data);
    DWORD type = 0;
    EXPECT_EQ(
        RegQueryValueExW(raw, L"\u0438\u043c\u044f", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
        ERROR_SUCCESS);
    RegCloseKey(raw);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(data), L"\u0437\u043d\u0430\u0447\u0435\u043d\u0438\u0435 \U0001F642");
    // size went in as the buffer's bytes and came back as the stored ones: 8 letters, a space and
    // a surrogate pair make 11 units, with the NUL 12, so 24 bytes.
    EXPECT_EQ(size, (std::wstring(data).size() + 1) * sizeof(wchar_t));
}

TEST_F(Win32RegistryTest, AccessIsWhatTheKeyWasOpenedFor) {
    ASSERT_TRUE(reg.create(Hive::CurrentUser, kScratch, Access::ReadWrite));
    auto read_only = reg.open(Hive::CurrentUser, kScratch, Access::Read);
    ASSERT_TRUE(read_only);
    // The key exists, so only the rights asked for at opening can make this fail: 5 is
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ((*read_only)->set("v", registry::string_value("x")).error().message,
              system_message(5) + " (os error 5)");

    auto write_only = reg.open(Hive::CurrentUser, kScratch, Access::SetValue);
    ASSERT_TRUE(write_only);
    EXPECT_TRUE((*write_only)->set("v", registry::string_value("x")));
    EXPECT_TRUE((*write_only)->remove("v"));
    // Error 2 rather than 5: the handle may remove values, there is just none left.
    EXPECT_EQ((*write_only)->remove("v").error().message, system_message(2) + " (os error 2)");
}

TEST_F(Win32RegistryTest, DeleteTreeRemovesTheKeyItselfAndRefusesEmptyParts) {
    ASSERT_TRUE(reg.create(Hive::CurrentUser, std::string(kScratch) + "\\x\\y", Access::ReadWrite));
    ASSERT_TRUE(reg.create(Hive::CurrentUser, std::string(kScratch) + "\\keep", Access::ReadWrite));
    // Each of these would name a wider key than the one meant.
    const std::string scratch = kScratch;
    // Split at the backslashes, every one has an empty part: first, last, in the middle, or the
    // whole path. 87 is ERROR_INVALID_PARAMETER.
    for (const std::string& path :
         {std::string(), std::string("\\"), scratch + "\\", scratch + "\\\\x", "\\" + scratch}) {
        EXPECT_EQ(reg.delete_tree(Hive::CurrentUser, path).error().message,
                  system_message(87) + " (os error 87)")
            << path;
    }
    // The deepest key is still there, so the refused calls did not delete it before failing.
    EXPECT_TRUE(reg.open(Hive::CurrentUser, std::string(kScratch) + "\\x\\y", Access::Read));

    ASSERT_TRUE(reg.delete_tree(Hive::CurrentUser, std::string(kScratch) + "\\x"));
    EXPECT_FALSE(reg.open(Hive::CurrentUser, std::string(kScratch) + "\\x", Access::Read));
    EXPECT_TRUE(reg.open(Hive::CurrentUser, std::string(kScratch) + "\\keep", Access::Read));
    EXPECT_EQ(reg.delete_tree(Hive::CurrentUser, std::string(kScratch) + "\\x").error().message,
              system_message(2) + " (os error 2)");
}

}  // namespace
}  // namespace tamo::platform::win32
