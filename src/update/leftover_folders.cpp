#include "update/leftover_folders.hpp"

#include <mutex>
#include <set>

#include "base/semver.hpp"

namespace tamo::update {
namespace {

constexpr std::string_view kMiddle = "-updater-";
// What FsTempFiles::create_folder appends.
constexpr std::size_t kRandomLength = 8;

bool letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string last_part(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One set for the process: the process is what runs an update.
struct Own {
    std::mutex mutex;
    std::set<std::string> names;
};

Own& own() {
    static Own instance;
    return instance;
}

}  // namespace

std::string update_folder_prefix(std::string_view product, std::string_view version) {
    return std::string(product) + "-" + std::string(version) + std::string(kMiddle);
}

bool is_update_folder_name(std::string_view name, std::string_view product) {
    if (product.empty() || !name.starts_with(product) || name.size() <= product.size()) return false;
    name.remove_prefix(product.size());
    if (name.front() != '-') return false;
    name.remove_prefix(1);
    if (name.size() < kMiddle.size() + kRandomLength) return false;
    const std::string_view random = name.substr(name.size() - kRandomLength);
    for (char c : random) {
        if (!letter_or_digit(c)) return false;
    }
    name.remove_suffix(kRandomLength);
    if (!name.ends_with(kMiddle)) return false;
    name.remove_suffix(kMiddle.size());
    // The version must be one a release can carry: this keeps out a product
    // whose own name goes on with "-" ("Tamo-Beta-...") as well as strays.
    return !name.empty() && SemVer::parse(name).has_value();
}

Result<std::string> OwnUpdateFolders::create(TempFiles& temp, std::string_view prefix) {
    std::lock_guard lock(own().mutex);
    auto folder = temp.create_folder(prefix);
    if (folder) own().names.insert(last_part(*folder));
    return folder;
}

bool OwnUpdateFolders::contains(const std::string& name) {
    std::lock_guard lock(own().mutex);
    return own().names.contains(name);
}

void OwnUpdateFolders::while_none_created(const std::function<void()>& look) {
    std::lock_guard lock(own().mutex);
    look();
}

std::vector<std::string> sweep_update_folders(TempFolderEntries& entries, std::string_view product,
                                              const SweepPlan& plan,
                                              const std::function<void(std::chrono::milliseconds)>& wait) {
    // Only what is there now: a folder that turns up later may belong to an
    // update running at this moment.
    std::vector<std::string> left;
    OwnUpdateFolders::while_none_created([&] {
        auto names = entries.plain_folders();
        if (!names) return;
        for (auto& name : *names) {
            if (!is_update_folder_name(name, product)) continue;
            if (own().names.contains(name)) continue;  // the lock is held already
            left.push_back(std::move(name));
        }
    });

    std::vector<std::string> removed;
    for (int attempt = 0; attempt < plan.attempts && !left.empty(); ++attempt) {
        if (attempt > 0) wait(plan.pause);
        std::vector<std::string> failed;
        for (auto& name : left) {
            if (entries.remove_folder(name)) {
                removed.push_back(std::move(name));
            } else {
                failed.push_back(std::move(name));
            }
        }
        left = std::move(failed);
    }
    return removed;
}

}  // namespace tamo::update
