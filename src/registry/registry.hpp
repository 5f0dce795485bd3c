#pragma once
// A small view of the Windows registry, enough for launch at login and the
// scheme registration. The win32 backend implements it on the real registry;
// `MemoryRegistry` implements it in memory for tests and tools.
//
// Paths use "\" between keys and are matched case-insensitively, as Windows
// does. Failures carry the system's text followed by " (os error N)".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/base64.hpp"  // Bytes
#include "base/result.hpp"

namespace tamo::registry {

enum class Hive : std::uint8_t { CurrentUser, LocalMachine, ClassesRoot };

// Registry value types, with the system's numbers.
enum class ValueType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    MultiSz = 7,
};

struct Value {
    ValueType type = ValueType::None;
    Bytes data;

    friend bool operator==(const Value&, const Value&) = default;
};

enum class Access : std::uint8_t { Read, SetValue, ReadWrite };

// System error codes the portable code looks at.
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kAccessDenied = 5;

// "<message> (os error <code>)".
Error os_error(std::string_view message, std::uint32_t code);

class Key {
public:
    virtual ~Key() = default;
    // The value's type and bytes; a missing value fails with code 2.
    virtual Result<Value> get(std::string_view name) = 0;
    virtual Status set(std::string_view name, const Value& value) = 0;
    // A missing value fails with code 2.
    virtual Status remove(std::string_view name) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Opens an existing key; a missing one fails with code 2.
    virtual Result<std::unique_ptr<Key>> open(Hive hive, std::string_view path, Access access) = 0;
    // Opens a key, creating it and its missing parents.
    virtual Result<std::unique_ptr<Key>> create(Hive hive, std::string_view path, Access access) = 0;
    // Deletes a key with all its subkeys.
    virtual Status delete_tree(Hive hive, std::string_view path) = 0;
};

// A REG_SZ value: UTF-16LE text with its NUL counted in the stored length.
Value string_value(std::string_view utf8);

}  // namespace tamo::registry
