#pragma once
// The registry behaviour tests run on more than one registry: the in-memory
// one everywhere, the real Windows registry in the Windows build. A harness
// gives a test the registry under test plus a way around it, to set values
// up and to read back exactly what was stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.hpp"

namespace tamo::registry::testing {

class RegistryHarness {
public:
    virtual ~RegistryHarness() = default;

    // The registry the code under test uses.
    virtual Registry& registry() = 0;

    // Past the interface under test: writes a value (creating its key), reads
    // a value's type and bytes, tells whether a key exists, and removes a key
    // with everything below it (nothing happens when it is missing).
    virtual void put(Hive hive, std::string_view path, std::string_view name, const Value& value) = 0;
    virtual std::optional<Value> value(Hive hive, std::string_view path, std::string_view name) = 0;
    virtual bool has_key(Hive hive, std::string_view path) = 0;
    virtual void remove_key(Hive hive, std::string_view path) = 0;

    // Whether HKEY_CLASSES_ROOT shows the user's classes. Windows merges
    // them in; Wine 8 shows only the machine's.
    virtual bool classes_root_merges_user() = 0;

    // "<system text> (os error <code>)", as this registry reports failures.
    virtual std::string error_text(std::uint32_t code) = 0;
};

struct HarnessFactory {
    std::string name;  // a test-name part
    std::function<std::unique_ptr<RegistryHarness>()> make;
};

// Test names and failure messages show the registry's name.
inline void PrintTo(const HarnessFactory& factory, std::ostream* os) {
    *os << factory.name;
}

// Defined once per test program: the registries its behaviour tests run on.
std::vector<HarnessFactory> registry_harnesses();

}  // namespace tamo::registry::testing
