/*
 * Keeps keys and values in one map, indexed by hive and lower-cased path, and imitates the
 * missing-key and access-denied failures of the real registry. Paths to open, create or delete go
 * through resolve, which cleans them and turns ClassesRoot into a real hive; denials are checked
 * next. A key handed out holds no data of its own: it looks its node up in the shared map when a
 * value is touched, so a change through one key is seen by the others. Such keys refer back to the
 * registry and must not outlive it.
 */
#include "registry/memory_registry.hpp"

#include <algorithm>
#include <tuple>

namespace tamo::registry {
namespace {

constexpr const char kNotFound[] = "The system cannot find the file specified.";
constexpr const char kDenied[] = "Access is denied.";
constexpr const char kClasses[] = "software\\classes";

// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged, so names differing
// in the case of such letters stay distinct.
std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// Lower-cased, without leading or trailing separators.
std::string normalise(std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return lower(path);
}

std::string join(std::string_view a, std::string_view b) {
    // Without this, the root of ClassesRoot would become software\classes plus a trailing
    // separator, a form that normalised paths never have.
    if (b.empty()) return std::string(a);
    return std::string(a) + "\\" + std::string(b);
}

bool can_read(Access a) {
    return a != Access::SetValue;
}
bool can_write(Access a) {
    return a != Access::Read;
}

}  // namespace

class MemoryRegistry::MemoryKey final : public Key {
public:
    MemoryKey(MemoryRegistry& owner, Hive hive, std::string path, Access access)
        : owner_(owner), hive_(hive), path_(std::move(path)), access_(access) {}

    Result<Value> get(std::string_view name) override {
        if (!can_read(access_)) return std::unexpected(os_error(kDenied, kAccessDenied));
        auto* node = find();
        if (node == nullptr) return std::unexpected(os_error(kNotFound, kFileNotFound));
        auto it = node->values.find(lower(name));
        if (it == node->values.end()) return std::unexpected(os_error(kNotFound, kFileNotFound));
        return it->second;
    }

    Status set(std::string_view name, const Value& value) override {
        // A write denial matches this exact path, not its subkeys, and is looked up on each call,
        // so one added after the key was opened still applies.
        if (!can_write(access_) || owner_.read_only_.contains({hive_, path_})) {
            return std::unexpected(os_error(kDenied, kAccessDenied));
        }
        auto* node = find();
        // The key may have been deleted since it was opened; setting a value does not bring it
        // back.
        if (node == nullptr) return std::unexpected(os_error(kNotFound, kFileNotFound));
        node->values[lower(name)] = value;
        return {};
    }

    Status remove(std::string_view name) override {
        if (!can_write(access_)) return std::unexpected(os_error(kDenied, kAccessDenied));
        auto* node = find();
        if (node == nullptr || node->values.erase(lower(name)) == 0) {
            return std::unexpected(os_error(kNotFound, kFileNotFound));
        }
        return {};
    }

private:
    Node* find() {
        auto it = owner_.keys_.find({hive_, path_});
        return it == owner_.keys_.end() ? nullptr : &it->second;
    }

    MemoryRegistry& owner_;
    Hive hive_;
    std::string path_;
    Access access_;
};

// The exact key decides, not its parent. If only the machine holds software\classes\foo,
// ClassesRoot foo resolves to LocalMachine, but a missing foo\bar falls through to CurrentUser, so
// create puts it among the user's classes.
std::pair<Hive, std::string> MemoryRegistry::resolve(Hive hive, std::string_view path) const {
    const std::string p = normalise(path);
    if (hive != Hive::ClassesRoot) return {hive, p};
    const std::string in_classes = join(kClasses, p);
    if (keys_.contains({Hive::CurrentUser, in_classes})) return {Hive::CurrentUser, in_classes};
    if (keys_.contains({Hive::LocalMachine, in_classes})) return {Hive::LocalMachine, in_classes};
    return {Hive::CurrentUser, in_classes};
}

// The access must match exactly: a denial of Read does not refuse ReadWrite, while -1 refuses all
// three.
bool MemoryRegistry::denied(Hive hive, const std::string& key, Access access) const {
    return denied_.contains({hive, key, -1}) || denied_.contains({hive, key, static_cast<int>(access)});
}

MemoryRegistry::Node& MemoryRegistry::ensure(Hive hive, const std::string& key) {
    // Missing parents are created too, as the system does.
    for (std::size_t pos = key.find('\\'); pos != std::string::npos; pos = key.find('\\', pos + 1)) {
        // For a\b\c this adds a and then a\b; try_emplace leaves the values of a parent that
        // already exists alone.
        keys_.try_emplace({hive, key.substr(0, pos)});
    }
    return keys_[{hive, key}];
}

Result<std::unique_ptr<Key>> MemoryRegistry::open(Hive hive, std::string_view path, Access access) {
    auto [real_hive, key] = resolve(hive, path);
    // Tested before existence, so a denied key reports code 5 even when it is missing.
    if (denied(real_hive, key, access)) return std::unexpected(os_error(kDenied, kAccessDenied));
    if (!keys_.contains({real_hive, key})) return std::unexpected(os_error(kNotFound, kFileNotFound));
    return std::make_unique<MemoryKey>(*this, real_hive, key, access);
}

Result<std::unique_ptr<Key>> MemoryRegistry::create(Hive hive, std::string_view path, Access access) {
    auto [real_hive, key] = resolve(hive, path);
    if (denied(real_hive, key, access)) return std::unexpected(os_error(kDenied, kAccessDenied));
    ensure(real_hive, key);
    return std::make_unique<MemoryKey>(*this, real_hive, key, access);
}

Status MemoryRegistry::delete_tree(Hive hive, std::string_view path) {
    auto [real_hive, key] = resolve(hive, path);
    if (denied(real_hive, key, Access::ReadWrite)) return std::unexpected(os_error(kDenied, kAccessDenied));
    if (!keys_.contains({real_hive, key})) return std::unexpected(os_error(kNotFound, kFileNotFound));
    std::erase_if(keys_, [&](const auto& entry) {
        const auto& [h, p] = entry.first;
        // The separator keeps siblings apart: deleting foo takes foo\bar but not foobar. Only the
        // resolved hive is touched, so a machine key can show through ClassesRoot once the user's
        // is gone.
        return h == real_hive && (p == key || p.starts_with(key + "\\"));
    });
    return {};
}

void MemoryRegistry::deny(Hive hive, std::string_view path, Access access) {
    // The hive is stored as given, whereas open and create compare the resolved one, so callers
    // name the real hive.
    denied_.insert({hive, normalise(path), static_cast<int>(access)});
}

void MemoryRegistry::deny_all(Hive hive, std::string_view path) {
    denied_.insert({hive, normalise(path), -1});
}

void MemoryRegistry::deny_writes(Hive hive, std::string_view path) {
    read_only_.insert({hive, normalise(path)});
}

bool MemoryRegistry::has_key(Hive hive, std::string_view path) const {
    return keys_.contains(resolve(hive, path));
}

std::optional<Value> MemoryRegistry::value(Hive hive, std::string_view path, std::string_view name) const {
    auto it = keys_.find(resolve(hive, path));
    if (it == keys_.end()) return std::nullopt;
    auto v = it->second.values.find(lower(name));
    if (v == it->second.values.end()) return std::nullopt;
    return v->second;
}

void MemoryRegistry::put(Hive hive, std::string_view path, std::string_view name, Value value) {
    // Test set-up: bypasses every denial.
    auto [real_hive, key] = resolve(hive, path);
    ensure(real_hive, key).values[lower(name)] = std::move(value);
}

}  // namespace tamo::registry
