// The sweep of the folders earlier updates left in the temporary folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "update/fs_leftover_folders.hpp"
#include "update/fs_temp_files.hpp"
#include "update/leftover_folders.hpp"
#include "update_tools.hpp"

namespace tamo::update {
namespace {

namespace fs = std::filesystem;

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

// A temporary folder of its own with what a user's may hold beside ours.
class SweepOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root = testing::work_folder("leftover-sweep");
        fs::remove_all(root);
        fs::create_directories(root / "temp");
        outside = root / "outside";
        fs::create_directories(outside / "inner");
        write(outside / "keep.txt");
        write(outside / "inner" / "keep.txt");
    }
    static void write(const fs::path& path) { std::ofstream(path) << "x"; }
    fs::path temp() const { return root / "temp"; }

    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void outside_untouched() const {
        EXPECT_TRUE(fs::exists(outside / "keep.txt"));
        EXPECT_TRUE(fs::exists(outside / "inner" / "keep.txt"));
    }

    fs::path root;
    fs::path outside;
};

TEST_F(SweepOnDisk, RemovesOursWithTheirContentAndNothingElse) {
    enum Kind { Folder, File, LinkToFolder };
    const std::map<std::string, std::pair<Kind, bool>> entries = {
        {"Tamo-1.8.0-updater-aB3dE6gH", {Folder, true}},
        {"Tamo-1.7.12-rc.1-updater-00000000", {Folder, true}},
        {"Other-1.8.0-updater-aB3dE6gH", {Folder, false}},
        {"Tamo-Beta-1.8.0-updater-aB3dE6gH", {Folder, false}},
        {"Tamo-1.8.0-updater-short", {Folder, false}},
        {"Tamo-1.8.0-installer-aB3dE6gH", {Folder, false}},
        {"Tamo-1.8.0-updater-fIlE0000", {File, false}},
        {"Tamo-1.8.0-updater-LiNk0000", {LinkToFolder, false}},
    };
    for (const auto& [name, what] : entries) {
        const fs::path path = temp() / name;
        switch (what.first) {
            case Folder:
                fs::create_directories(path / "docs");
                write(path / "Tamo-1.8.0-installer.exe");
                write(path / "docs" / "a.txt");
                // A link inside goes as a link: what it leads to stays.
                fs::create_directory_symlink(outside, path / "link-to-outside");
                fs::create_symlink(outside / "keep.txt", path / "docs" / "file-link");
                break;
            case File:
                write(path);
                break;
            case LinkToFolder:
                fs::create_directory_symlink(outside, path);
                break;
        }
    }

    FsTempFolderEntries on_disk(temp().string());
    int waits = 0;
    auto removed = sweep_update_folders(on_disk, "Tamo", SweepPlan{}, [&](auto) { ++waits; });

    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected_removed, expected_left;
    for (const auto& [name, what] : entries) (what.second ? expected_removed : expected_left).push_back(name);
    EXPECT_EQ(removed, expected_removed);
    EXPECT_EQ(left(), expected_left);
    EXPECT_EQ(waits, 0);
    outside_untouched();
    EXPECT_TRUE(fs::is_symlink(temp() / "Tamo-1.8.0-updater-LiNk0000"));
}

// The folder of an update this process has started (its installer runs from
// there) is never swept, even when it already exists when the sweep looks.
TEST_F(SweepOnDisk, SparesTheFoldersThisProcessCreated) {
    ASSERT_EQ(::setenv("TMPDIR", temp().c_str(), 1), 0);
    FsTempFiles files;
    auto running = OwnUpdateFolders::create(files, update_folder_prefix("Tamo", "1.8.0"));
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(running) << running.error().message;
    write(fs::path(*running) / "Tamo-1.8.0-installer.exe");
    fs::create_directories(temp() / "Tamo-1.7.12-updater-aB3dE6gH");

    FsTempFolderEntries on_disk(temp().string());
    auto removed = sweep_update_folders(on_disk, "Tamo", SweepPlan{}, [](auto) {});
    EXPECT_EQ(removed, std::vector<std::string>{"Tamo-1.7.12-updater-aB3dE6gH"});
    EXPECT_EQ(left(), std::vector<std::string>{fs::path(*running).filename().string()});
    EXPECT_TRUE(fs::exists(fs::path(*running) / "Tamo-1.8.0-installer.exe"));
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
