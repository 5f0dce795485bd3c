#pragma once
// The registry in memory, storing types and bytes exactly as given. Like the
// real one, HKEY_CLASSES_ROOT is a merged view of the user's and the
// machine's "Software\Classes" (the user's keys win). Tests can make single
// keys refuse to open, to play failing or locked-down systems.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "registry/registry.hpp"

namespace tamo::registry {

class MemoryRegistry final : public Registry {
public:
    Result<std::unique_ptr<Key>> open(Hive hive, std::string_view path, Access access) override;
    Result<std::unique_ptr<Key>> create(Hive hive, std::string_view path, Access access) override;
    Status delete_tree(Hive hive, std::string_view path) override;

    // Opening this key with the given access (or any access) fails with
    // "Access is denied. (os error 5)".
    void deny(Hive hive, std::string_view path, Access access);
    void deny_all(Hive hive, std::string_view path);
    // Setting any value under this key fails with access denied.
    void deny_writes(Hive hive, std::string_view path);

    // Direct inspection for tests.
    bool has_key(Hive hive, std::string_view path) const;
    std::optional<Value> value(Hive hive, std::string_view path, std::string_view name) const;
    void put(Hive hive, std::string_view path, std::string_view name, Value value);

    using ValueMap = std::map<std::string, Value>;  // by lower-cased name

private:
    struct Node {
        ValueMap values;
    };
    class MemoryKey;

    // Resolves HKEY_CLASSES_ROOT to the real hive that holds `path`.
    std::pair<Hive, std::string> resolve(Hive hive, std::string_view path) const;
    Node& ensure(Hive hive, const std::string& key);
    bool denied(Hive hive, const std::string& key, Access access) const;

    std::map<std::pair<Hive, std::string>, Node> keys_;    // lower-cased paths
    std::set<std::tuple<Hive, std::string, int>> denied_;  // access -1 = any
    std::set<std::pair<Hive, std::string>> read_only_;
};

}  // namespace tamo::registry
