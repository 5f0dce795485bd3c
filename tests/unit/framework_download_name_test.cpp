// Where a download lands without a save dialog: inside the folder, under a
// name that replaces nothing.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework/download_name.hpp"

namespace tamo::testing {
namespace {

// Checks the two steps that turn a suggested file name into a destination. safe_download_name cuts
// the suggestion down to a bare name and falls back to "download" when nothing is left;
// unique_download_path joins that name to the folder and numbers it until the exists predicate
// reports the path as free. The second test lets a set of path strings stand in for the disk.
TEST(DownloadName, TheSuggestedNameCannotLeaveTheFolderOrHide) {
    const struct {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"Отчёт за май.xlsx", "Отчёт за май.xlsx"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.exe", "evil.exe"},
        {"..", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"a\nb\tc\x7f.txt", "abc.txt"},
        {"  spaced  ", "spaced"},
    };
    for (const auto& c : cases) EXPECT_EQ(fw::safe_download_name(c.suggested), c.name) << c.suggested;
}

TEST(DownloadName, AnExistingFileIsNeverTheDestination) {
    std::set<std::string> taken;
    const auto exists = [&](const std::filesystem::path& p) { return taken.count(p.string()) != 0; };
    const std::filesystem::path dir = "/home/u/Downloads";

    EXPECT_EQ(fw::unique_download_path(dir, "report.pdf", exists), dir / "report.pdf");
    // The lambda holds taken by reference, so each assignment changes what exists for the next
    // call. Here the plain name and (1) are both taken, so the count goes on to (2).
    taken = {(dir / "report.pdf").string(), (dir / "report (1).pdf").string()};
    EXPECT_EQ(fw::unique_download_path(dir, "report.pdf", exists), dir / "report (2).pdf");
    taken = {(dir / "README").string()};
    EXPECT_EQ(fw::unique_download_path(dir, "README", exists), dir / "README (1)");
    taken = {(dir / "archive.tar.gz").string()};
    // Just the last extension is split off: the number goes between "archive.tar" and ".gz".
    EXPECT_EQ(fw::unique_download_path(dir, "archive.tar.gz", exists), dir / "archive.tar (1).gz");
}

}  // namespace
}  // namespace tamo::testing
