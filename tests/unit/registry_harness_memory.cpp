// The behaviour tests of the portable build run on the in-memory registry.
#include "registry/memory_registry.hpp"
#include "registry_harness.hpp"

namespace tamo::registry::testing {
namespace {

class MemoryHarness final : public RegistryHarness {
public:
    // Hands out the same registry that put, value and has_key reach directly, so a test sees at
    // once what the code under test has stored.
    Registry& registry() override { return reg_; }
    void put(Hive hive, std::string_view path, std::string_view name, const Value& value) override {
        reg_.put(hive, path, name, value);
    }
    std::optional<Value> value(Hive hive, std::string_view path, std::string_view name) override {
        return reg_.value(hive, path, name);
    }
    bool has_key(Hive hive, std::string_view path) override { return reg_.has_key(hive, path); }
    // The result is dropped because the harness promises that removing a missing key does nothing;
    // a failed delete_tree is not reported to the test.
    void remove_key(Hive hive, std::string_view path) override { (void)reg_.delete_tree(hive, path); }
    bool classes_root_merges_user() override { return true; }
    // Only two codes have their text spelled out here. For the rest the suffix stands alone: 87
    // gives "(os error 87)" with no text before it.
    std::string error_text(std::uint32_t code) override {
        switch (code) {
            case kFileNotFound:
                return "The system cannot find the file specified. (os error 2)";
            case kAccessDenied:
                return "Access is denied. (os error 5)";
            default:
                return "(os error " + std::to_string(code) + ")";
        }
    }

private:
    MemoryRegistry reg_;
};

}  // namespace

std::vector<HarnessFactory> registry_harnesses() {
    // GoogleTest builds test names from this one, so it has to stay within letters, digits and
    // underscores.
    return {{"Memory", [] { return std::make_unique<MemoryHarness>(); }}};
}

}  // namespace tamo::registry::testing
