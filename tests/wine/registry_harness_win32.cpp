// The behaviour tests of the Windows build run on the real registry. Set-up
// and read-back go straight to the Windows API, past Win32Registry.
//
// They rewrite the user's Run entries and the machine's classes, so they run
// only inside Wine's private test prefix, or where TAMO_ALLOW_REGISTRY_TESTS
// says the account is a throwaway one.
#include <stdexcept>

#include <windows.h>

#include "platform/win32/win32_error.hpp"
#include "platform/win32/win32_registry.hpp"
#include "platform/win32/win32_text.hpp"
#include "registry_harness.hpp"
#include "throwaway_account.hpp"

namespace tamo::registry::testing {
namespace {

using platform::win32::widen;

// Registry functions return their error code instead of setting the thread's last error, so the
// message is built from the status itself.
void require(LSTATUS status, const char* what) {
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string(what) + ": " +
                                 platform::win32::os_error(static_cast<DWORD>(status)).message);
    }
}

class Win32Harness final : public RegistryHarness {
public:
    // Checked in the constructor, before put or remove_key can change anything through this
    // object.
    Win32Harness() { platform::win32::testing::require_throwaway_account(); }

    Registry& registry() override { return reg_; }

    // Creates the key, with missing parents, if it is not there yet. The data goes in byte for
    // byte with its stated type, so a string value has to bring its own UTF-16 encoding and
    // closing NUL.
    void put(Hive hive, std::string_view path, std::string_view name, const Value& value) override {
        HKEY key = nullptr;
        require(RegCreateKeyExW(platform::win32::hive_root(hive), widen(path).c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr),
                "RegCreateKeyExW");
        const LSTATUS status = RegSetValueExW(key, widen(name).c_str(), 0, static_cast<DWORD>(value.type),
                                              value.data.data(), static_cast<DWORD>(value.data.size()));
        // Closed before the status is checked, because require throws and would leak the handle.
        RegCloseKey(key);
        require(status, "RegSetValueExW");
    }

    // A missing key, a missing value and a failed read all give nullopt. The first query asks for
    // the size alone and the second fetches the data: for a value of 8 bytes, size becomes 8 and
    // the buffer gets 8 bytes to fill.
    std::optional<Value> value(Hive hive, std::string_view path, std::string_view name) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(platform::win32::hive_root(hive), widen(path).c_str(), 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        const std::wstring wide = widen(name);
        DWORD type = 0;
        DWORD size = 0;
        std::optional<Value> result;
        if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            Value v{static_cast<ValueType>(type), Bytes(size)};
            if (RegQueryValueExW(key, wide.c_str(), nullptr, &type, v.data.data(), &size) == ERROR_SUCCESS) {
                // The second query stores the length it really read, so a value that shrank
                // between the calls leaves no stale tail. One that grew fails the query and gives
                // nullopt.
                v.data.resize(size);
                result = std::move(v);
            }
        }
        RegCloseKey(key);
        return result;
    }

    bool has_key(Hive hive, std::string_view path) override {
        HKEY key = nullptr;
        if (RegOpenKeyExW(platform::win32::hive_root(hive), widen(path).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    void remove_key(Hive hive, std::string_view path) override {
        const LSTATUS status = RegDeleteTreeW(platform::win32::hive_root(hive), widen(path).c_str());
        // A key that is already gone counts as removed, so a clean-up can run whether or not the
        // test created it.
        if (status != ERROR_FILE_NOT_FOUND) require(status, "RegDeleteTreeW");
    }

    // Finds out by trying: creates a probe key under the user's Software\Classes and looks for the
    // same name under HKEY_CLASSES_ROOT. The probe is deleted again before the answer is returned.
    bool classes_root_merges_user() override {
        const wchar_t* probe = L"tamo-merge-probe";
        HKEY key = nullptr;
        require(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + probe).c_str(), 0,
                                nullptr, 0, KEY_READ, nullptr, &key, nullptr),
                "RegCreateKeyExW");
        RegCloseKey(key);
        const bool merged = RegOpenKeyExW(HKEY_CLASSES_ROOT, probe, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (merged) RegCloseKey(key);
        RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Classes\\") + probe).c_str());
        return merged;
    }

    std::string error_text(std::uint32_t code) override { return platform::win32::os_error(code).message; }

private:
    platform::win32::Win32Registry reg_;
};

}  // namespace

// Each call of the factory builds a new harness, which repeats the account check.
std::vector<HarnessFactory> registry_harnesses() {
    return {{"Windows", [] { return std::make_unique<Win32Harness>(); }}};
}

}  // namespace tamo::registry::testing
