// The temporary folder's entries through descriptors: what the start-up
// sweep of earlier updates' folders sees and removes, whatever their depth.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_temp_entries.hpp"
#include "platform/gtk/gtk_unique_fd.hpp"
#include "temp_dir.hpp"
#include "update/fs_temp_files.hpp"
#include "update/leftover_folders.hpp"

namespace tamo::platform::gtk {
namespace {

namespace fs = std::filesystem;
using update::OwnUpdateFolders;
using update::SweepPlan;

// A temporary folder of its own with what a user's may hold beside ours.
class SweepOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp());
        fs::create_directories(outside() / "inner");
        write(outside() / "keep.txt");
        write(outside() / "inner" / "keep.txt");
    }
    static void write(const fs::path& path) { testing::write_text(path, "x"); }
    fs::path temp() const { return dir / "temp"; }
    fs::path outside() const { return dir / "outside"; }

    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void outside_untouched() const {
        EXPECT_TRUE(fs::exists(outside() / "keep.txt"));
        EXPECT_TRUE(fs::exists(outside() / "inner" / "keep.txt"));
    }

    testing::TempDir dir;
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
                fs::create_directories(path / "docs" / "deeper");
                write(path / "Tamo-1.8.0-installer.exe");
                write(path / "docs" / "a.txt");
                write(path / "docs" / "deeper" / "b.txt");
                // A link inside goes as a link: what it leads to stays.
                fs::create_directory_symlink(outside(), path / "link-to-outside");
                fs::create_directory_symlink(outside(), path / "docs" / "deeper" / "folder-link");
                fs::create_symlink(outside() / "keep.txt", path / "docs" / "file-link");
                break;
            case File:
                write(path);
                break;
            case LinkToFolder:
                fs::create_directory_symlink(outside(), path);
                break;
        }
    }

    LinuxTempFolderEntries on_disk(temp().string());
    int waits = 0;
    auto removed = update::sweep_update_folders(on_disk, "Tamo", SweepPlan{}, [&](auto) { ++waits; });

    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected_removed, expected_left;
    for (const auto& [name, what] : entries) (what.second ? expected_removed : expected_left).push_back(name);
    EXPECT_EQ(removed, expected_removed);
    EXPECT_EQ(left(), expected_left);
    EXPECT_EQ(waits, 0);
    outside_untouched();
    EXPECT_TRUE(fs::is_symlink(temp() / "Tamo-1.8.0-updater-LiNk0000"));
    // Asked by name, a link named like ours is still refused.
    EXPECT_FALSE(on_disk.remove_folder("Tamo-1.8.0-updater-LiNk0000"));
    EXPECT_FALSE(on_disk.remove_folder("../outside"));
    outside_untouched();
}

// The folder of an update this process has started (its installer runs from
// there) is never swept, even when it already exists when the sweep looks.
TEST_F(SweepOnDisk, SparesTheFoldersThisProcessCreated) {
    ASSERT_EQ(::setenv("TMPDIR", temp().c_str(), 1), 0);
    update::FsTempFiles files;
    auto running = OwnUpdateFolders::create(files, update::update_folder_prefix("Tamo", "1.8.0"));
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(running) << running.error().message;
    write(fs::path(*running) / "Tamo-1.8.0-installer.exe");
    fs::create_directories(temp() / "Tamo-1.7.12-updater-aB3dE6gH");

    LinuxTempFolderEntries on_disk(temp().string());
    auto removed = update::sweep_update_folders(on_disk, "Tamo", SweepPlan{}, [](auto) {});
    EXPECT_EQ(removed, std::vector<std::string>{"Tamo-1.7.12-updater-aB3dE6gH"});
    EXPECT_EQ(left(), std::vector<std::string>{fs::path(*running).filename().string()});
    EXPECT_TRUE(fs::exists(fs::path(*running) / "Tamo-1.8.0-installer.exe"));
}

// --- Deep trees ---------------------------------------------------------------

// The highest descriptor this process has open now.
int highest_open_fd() {
    int highest = 2;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    return highest;
}

// While it lives, the process may open only `spare` more descriptors than
// it has now (the limit bounds the lowest free number).
class FdBudget {
public:
    explicit FdBudget(int spare) {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
        rlimit lower = saved_;
        lower.rlim_cur = static_cast<rlim_t>(highest_open_fd() + 1 + spare);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    ~FdBudget() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FdBudget(const FdBudget&) = delete;
    FdBudget& operator=(const FdBudget&) = delete;

private:
    rlimit saved_{};
};

// A tree `depth` levels deep below `folder`, made through descriptors one
// level at a time (no path to its bottom would fit the system's limit).
// Every level holds `width` folders besides the one going on, each with a
// file; every `mark` levels there are a file and links out of the tree.
struct Shape {
    const char* what;
    int depth;
    int width;
    int mark;
};

void make_tree(const fs::path& folder, const Shape& shape, const fs::path& outside) {
    fs::create_directories(folder);
    UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(at);
    for (int level = 0; level < shape.depth; ++level) {
        for (int side = 0; side < shape.width; ++side) {
            const std::string name = "side" + std::to_string(side);
            ASSERT_EQ(::mkdirat(at.get(), name.c_str(), 0700), 0) << level;
            UniqueFd sub(::openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            UniqueFd file(::openat(sub.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(file) << level;
        }
        if (shape.mark > 0 && level % shape.mark == 0) {
            UniqueFd file(::openat(at.get(), "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(file) << level;
            ASSERT_EQ(::symlinkat(outside.c_str(), at.get(), "folder-link"), 0) << level;
            ASSERT_EQ(::symlinkat((outside / "keep.txt").c_str(), at.get(), "file-link"), 0) << level;
        }
        ASSERT_EQ(::mkdirat(at.get(), "d", 0700), 0) << level;
        UniqueFd next(::openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(next) << level;
        at = std::move(next);
    }
}

// A leftover folder thousands of levels deep goes whole, with links going as
// links, while the sweep holds only a few descriptors: with the process
// allowed only eight more than it had, a walk holding one per level would
// stop at the ninth level.
TEST_F(SweepOnDisk, ADeepFolderGoesWithAFewDescriptorsOpen) {
    const Shape shapes[] = {
        {"a chain far below any path limit", 20000, 0, 1000},
        {"a chain with a folder and a file beside each level", 500, 2, 7},
        {"a shallow bushy tree", 4, 40, 1},
    };
    for (const auto& shape : shapes) {
        const std::string name = "Tamo-1.8.0-updater-dEePdEeP";
        make_tree(temp() / name, shape, outside());
        if (HasFatalFailure()) return;
        std::vector<std::string> removed;
        {
            const FdBudget budget(8);
            LinuxTempFolderEntries on_disk(temp().string());
            removed = update::sweep_update_folders(on_disk, "Tamo", SweepPlan{1, {}}, [](auto) {});
        }
        EXPECT_EQ(removed, std::vector<std::string>{name}) << shape.what;
        EXPECT_EQ(left(), std::vector<std::string>{}) << shape.what;
        outside_untouched();
        if (!left().empty()) return;  // the next shape would find this one
    }
}

}  // namespace
}  // namespace tamo::platform::gtk
