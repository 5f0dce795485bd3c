/*
 * Carries out registry reads, writes and deletions through the Win32 Reg* functions. Win32Registry
 * turns a hive and a path into an open key and returns it as a Win32Key, which then works on that
 * key's values through the handle it holds. Names and paths arrive as narrow strings and are
 * widened for each call, and a failing status comes back as an error value.
 */
#include "platform/win32/win32_registry.hpp"

#include <windows.h>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_handles.hpp"
#include "platform/win32/win32_text.hpp"

namespace tamo::platform::win32 {
namespace {

using registry::Access;
using registry::Hive;
using registry::Value;
using registry::ValueType;

// The rights chosen here bind the key for as long as it is open: one opened with SetValue can set
// and remove values, but get() on it is refused.
REGSAM rights_of(Access access) {
    switch (access) {
        case Access::Read:
            return KEY_READ;
        case Access::SetValue:
            return KEY_SET_VALUE;
        case Access::ReadWrite:
            return KEY_READ | KEY_WRITE;
    }
    return KEY_READ;
}

// Registry calls return their error code instead of setting the last error.
Error registry_error(LSTATUS status) {
    return os_error(static_cast<std::uint32_t>(status));
}

class Win32Key final : public registry::Key {
public:
    explicit Win32Key(RegistryKey key) : key_(std::move(key)) {}

    Result<Value> get(std::string_view name) override {
        const std::wstring wide = widen(name);
        // The value may grow between the size query and the read: ask again.
        for (;;) {
            DWORD type = REG_NONE;
            DWORD size = 0;
            // Without a buffer, this call reports just the type and the size in bytes.
            LSTATUS status = RegQueryValueExW(key_.get(), wide.c_str(), nullptr, &type, nullptr, &size);
            if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
            Value value{static_cast<ValueType>(type), Bytes(size)};
            status = RegQueryValueExW(key_.get(), wide.c_str(), nullptr, &type, value.data.data(), &size);
            // If the value grew from 8 to 20 bytes in between, the 8-byte buffer is too small; the
            // next round asks for the size afresh.
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
            // The second call's type and size count, as the value may also have been replaced by a
            // shorter one: 20 bytes allotted and 8 read leaves 8.
            value.type = static_cast<ValueType>(type);
            value.data.resize(size);
            return value;
        }
    }

    // The bytes are stored as given, so for string types the terminating null must already be part
    // of value.data.
    Status set(std::string_view name, const Value& value) override {
        const std::wstring wide = widen(name);
        const LSTATUS status = RegSetValueExW(key_.get(), wide.c_str(), 0, static_cast<DWORD>(value.type),
                                              value.data.data(), static_cast<DWORD>(value.data.size()));
        if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
        return {};
    }

    // Removing a name that does not exist is an error, not a success.
    Status remove(std::string_view name) override {
        const std::wstring wide = widen(name);
        const LSTATUS status = RegDeleteValueW(key_.get(), wide.c_str());
        if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
        return {};
    }

private:
    RegistryKey key_;
};

}  // namespace

HKEY hive_root(Hive hive) {
    switch (hive) {
        case Hive::CurrentUser:
            return HKEY_CURRENT_USER;
        case Hive::LocalMachine:
            return HKEY_LOCAL_MACHINE;
        case Hive::ClassesRoot:
            return HKEY_CLASSES_ROOT;
    }
    return HKEY_CURRENT_USER;
}

Result<std::unique_ptr<registry::Key>> Win32Registry::open(Hive hive, std::string_view path, Access access) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(hive_root(hive), widen(path).c_str(), 0, rights_of(access), &key);
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return std::make_unique<Win32Key>(RegistryKey(key));
}

Result<std::unique_ptr<registry::Key>> Win32Registry::create(Hive hive, std::string_view path,
                                                             Access access) {
    HKEY key = nullptr;
    // An existing key is opened with its contents untouched, and missing parent keys are created
    // along the way.
    const LSTATUS status =
        RegCreateKeyExW(hive_root(hive), widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        rights_of(access), nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return std::make_unique<Win32Key>(RegistryKey(key));
}

// Deletes a key with everything below it: "Software\Classes\tamo" passes the check, while
// "Software\Classes\" or an empty path is refused before any system call. A key that does not
// exist is reported as an error.
Status Win32Registry::delete_tree(Hive hive, std::string_view path) {
    // "Software\Classes\" names Software\Classes itself to the system: a
    // path with an empty part must never reach RegDeleteTreeW.
    if (path.empty() || path.front() == '\\' || path.back() == '\\' ||
        path.find("\\\\") != std::string_view::npos) {
        return std::unexpected(os_error(ERROR_INVALID_PARAMETER));
    }
    // With a subkey name, RegDeleteTreeW removes that key itself as well.
    const LSTATUS status = RegDeleteTreeW(hive_root(hive), widen(path).c_str());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return {};
}

}  // namespace tamo::platform::win32
