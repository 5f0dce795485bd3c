// The sweep of the folders earlier updates left in the temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "update/leftover_folders.hpp"

namespace tamo::update {
namespace {

TEST(UpdateFolderName, OnlyTheExactShapeOfOurOwnProduct) {
    struct Case {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {"Tamo-1.8.0-updater-aB3dE6gH", true},
        {"Tamo-1.8.0-rc.1+build.7-updater-00000000", true},
        {"Tamo-10.0.1-alpha-beta-updater-zzzzzzzz", true},
        {"Other-1.8.0-updater-aB3dE6gH", false},      // another product
        {"tamo-1.8.0-updater-aB3dE6gH", false},       // not our spelling
        {"TamoX-1.8.0-updater-aB3dE6gH", false},      // a longer product name
        {"Tamo-Beta-1.8.0-updater-aB3dE6gH", false},  // "Tamo-Beta" is not us
        {"Tamo-1.8-updater-aB3dE6gH", false},         // not a version
        {"Tamo-v1.8.0-updater-aB3dE6gH", false},
        {"Tamo--updater-aB3dE6gH", false},
        {"Tamo-1.8.0-updater-aB3dE6g", false},    // random part too short
        {"Tamo-1.8.0-updater-aB3dE6gH9", false},  // too long: "0-updater-aB3..." is no version either
        {"Tamo-1.8.0-updater-aB3d-6gH", false},
        {"Tamo-1.8.0-updater-aB3dE6g.", false},
        {"Tamo-1.8.0-installer-aB3dE6gH", false},
        {"Tamo-1.8.0-updater-", false},
        {"Tamo-1.8.0-updater-aB3dE6gH.exe", false},
        {"Tamo", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_update_folder_name(c.name, "Tamo"), c.ours) << c.name;
    EXPECT_FALSE(is_update_folder_name("Tamo-1.8.0-updater-aB3dE6gH", ""));
}

// A folder whose installer still runs cannot go yet: it is tried again after
// a pause, a bounded number of times, and only folders there at the start.
class BusyEntries final : public TempFolderEntries {
public:
    std::vector<std::string> folders;
    std::map<std::string, int> refusals;  // how many removals fail first
    std::vector<std::string> tried;

    Result<std::vector<std::string>> plain_folders() override { return folders; }
    Status remove_folder(const std::string& name) override {
        tried.push_back(name);
        if (refusals[name]-- > 0) return fail("The process cannot access the file (os error 32)");
        std::erase(folders, name);
        return {};
    }
};

TEST(SweepRetries, TriesAFolderAgainAFewTimesThenGivesUp) {
    struct Case {
        int refusals;
        bool removed;
        int tries;
        int waits;
    };
    const Case cases[] = {
        {0, true, 1, 0},      // free at once
        {2, true, 3, 2},      // the installer ends while it is retried
        {3, true, 4, 3},      // just in time for the last try
        {4, false, 4, 3},     // still running after the last try: given up
        {1000, false, 4, 3},  // never free: still given up after the last try
    };
    const SweepPlan plan{4, std::chrono::milliseconds(5000)};
    for (const auto& c : cases) {
        BusyEntries busy;
        busy.folders = {"Tamo-1.8.0-updater-aB3dE6gH", "Tamo-1.7.12-updater-00000000"};
        busy.refusals["Tamo-1.8.0-updater-aB3dE6gH"] = c.refusals;
        std::vector<std::chrono::milliseconds> waits;
        auto removed = sweep_update_folders(busy, "Tamo", plan, [&](auto pause) { waits.push_back(pause); });

        std::sort(removed.begin(), removed.end());
        std::vector<std::string> expected{"Tamo-1.7.12-updater-00000000"};
        if (c.removed) expected.push_back("Tamo-1.8.0-updater-aB3dE6gH");
        EXPECT_EQ(removed, expected) << c.refusals;
        EXPECT_EQ(std::count(busy.tried.begin(), busy.tried.end(), "Tamo-1.8.0-updater-aB3dE6gH"), c.tries)
            << c.refusals;
        // The other folder went at once and is not tried again.
        EXPECT_EQ(std::count(busy.tried.begin(), busy.tried.end(), "Tamo-1.7.12-updater-00000000"), 1);
        EXPECT_EQ(waits,
                  std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.waits), plan.pause))
            << c.refusals;
    }
}

}  // namespace
}  // namespace tamo::update
