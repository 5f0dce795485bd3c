#pragma once
// The temporary folders earlier updates left behind. An update's installer
// runs from `<product>-<version>-updater-<random>` in the user's temporary
// folder and nothing removes that folder once it is done on Windows, so the
// next start of the shell sweeps the folders of its own product away. The
// installer may still be running from its folder when the shell it started
// comes up (its file locked), so a folder that cannot go yet is tried again
// a few times, a while apart.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "update/install_env.hpp"

namespace tamo::update {

// The name an update's folder starts with; create_folder adds the random part.
std::string update_folder_prefix(std::string_view product, std::string_view version);

// Whether `name` has the exact shape of one of `product`'s update folders:
// the product, a strict version, "-updater-" and the eight letters or digits
// create_folder adds.
bool is_update_folder_name(std::string_view name, std::string_view product);

// The OS side: the top-level entries of the user's temporary folder.
class TempFolderEntries {
public:
    virtual ~TempFolderEntries() = default;
    // Names of the entries that are folders themselves: never a link, a
    // junction or any other entry that leads elsewhere.
    virtual Result<std::vector<std::string>> plain_folders() = 0;
    // Removes the named entry and everything in it. A link inside is removed
    // as a link; what it leads to is never touched. The OS's error when
    // anything is left.
    virtual Status remove_folder(const std::string& name) = 0;
};

// Update folders this process created: never swept, because the installer
// of an update this process started runs from there.
class OwnUpdateFolders {
public:
    // Creates the folder through `temp` and records it, together, so that a
    // sweep never sees it unrecorded.
    static Result<std::string> create(TempFiles& temp, std::string_view prefix);
    static bool contains(const std::string& name);
    // Runs `look` while no folder is being created.
    static void while_none_created(const std::function<void()>& look);
};

struct SweepPlan {
    int attempts = 24;                      // per folder, the first one included
    std::chrono::milliseconds pause{5000};  // between two rounds
};

// Removes `product`'s update folders that exist when it starts (and that
// this process did not create), each tried up to `plan.attempts` times with
// `wait(plan.pause)` between rounds; then gives up until the next start.
// Gives the names it removed.
std::vector<std::string> sweep_update_folders(TempFolderEntries& entries, std::string_view product,
                                              const SweepPlan& plan,
                                              const std::function<void(std::chrono::milliseconds)>& wait);

}  // namespace tamo::update
