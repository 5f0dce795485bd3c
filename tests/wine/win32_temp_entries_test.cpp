// The temporary folder's entries through the Windows file calls: what the
// sweep of earlier updates' folders sees and removes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/win32_paths.hpp"
#include "platform/win32/win32_temp_entries.hpp"
#include "platform/win32/win32_text.hpp"
#include "update/leftover_folders.hpp"

namespace tamo::platform::win32 {
namespace {

void make_folder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << narrow(path) << ": " << GetLastError();
}

void make_file(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path) << ": " << GetLastError();
    DWORD written = 0;
    WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Removes what a test left, links as links.
void remove_quietly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") remove_quietly(path + L"\\" + name);
            } while (FindNextFileW(search, &data));
            FindClose(search);
        }
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(path.c_str());
    } else {
        DeleteFileW(path.c_str());
    }
}

class TempEntries : public ::testing::Test {
protected:
    void SetUp() override {
        auto temp = temp_folder();
        ASSERT_TRUE(temp) << temp.error().message;
        base = widen(*temp) + L"\\tamo-temp-entries-" + std::to_wstring(GetCurrentProcessId());
        remove_quietly(base);
        make_folder(base);
        make_folder(root());
    }
    void TearDown() override { remove_quietly(base); }

    std::wstring root() const { return base + L"\\temp"; }
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((root() + L"\\*").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") names.push_back(narrow(name));
        } while (FindNextFileW(search, &data));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::wstring base;
};

// No links made here: the Wine these tests run on reports success from
// CreateSymbolicLinkW without making one. The tree with links comes from the
// test's set-up on the Linux side (LinkedTree below).
TEST_F(TempEntries, SweepRemovesOurFoldersWithTheirContentAndNothingElse) {
    const std::wstring ours = root() + L"\\Tamo-1.8.0-updater-aB3dE6gH";
    make_folder(ours);
    make_folder(ours + L"\\docs");
    make_file(ours + L"\\Tamo-1.8.0-installer.exe", FILE_ATTRIBUTE_READONLY);
    make_file(ours + L"\\docs\\a.txt");
    make_folder(root() + L"\\Other-1.8.0-updater-aB3dE6gH");
    make_folder(root() + L"\\Tamo-1.8.0-updater-short");
    make_file(root() + L"\\Tamo-1.8.0-updater-fIlE0000");

    Win32TempFolderEntries entries(narrow(root()));
    auto removed = update::sweep_update_folders(entries, "Tamo", update::SweepPlan{}, [](auto) {});

    EXPECT_EQ(removed, std::vector<std::string>{"Tamo-1.8.0-updater-aB3dE6gH"});
    EXPECT_EQ(left(), (std::vector<std::string>{"Other-1.8.0-updater-aB3dE6gH", "Tamo-1.8.0-updater-fIlE0000",
                                                "Tamo-1.8.0-updater-short"}));
}

// While the installer runs its file is open without leave to delete it: the
// folder stays, and goes once the file is closed.
TEST_F(TempEntries, AFolderWhoseInstallerIsOpenGoesOnceItIsClosed) {
    const std::wstring ours = root() + L"\\Tamo-1.8.0-updater-aB3dE6gH";
    make_folder(ours);
    make_file(ours + L"\\Tamo-1.8.0-installer.exe");
    HANDLE running = CreateFileW((ours + L"\\Tamo-1.8.0-installer.exe").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    Win32TempFolderEntries entries(narrow(root()));
    auto busy = entries.remove_folder("Tamo-1.8.0-updater-aB3dE6gH");
    EXPECT_FALSE(busy);
    EXPECT_TRUE(exists(ours + L"\\Tamo-1.8.0-installer.exe"));

    CloseHandle(running);
    auto removed = entries.remove_folder("Tamo-1.8.0-updater-aB3dE6gH");
    EXPECT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(left(), std::vector<std::string>{});
}

// A chain of folders `depth` levels deep named `name` in `parent`, built
// from the bottom up (each new level made beside the chain and the chain
// moved into it), so that no path used is longer than two names: a path to
// the bottom would pass every limit. Every hundredth level holds a file.
void make_chain(const std::wstring& parent, const std::wstring& name, int depth) {
    const std::wstring chain = parent + L"\\" + name;
    const std::wstring level = parent + L"\\level";
    make_folder(chain);
    for (int i = 1; i < depth; ++i) {
        make_folder(level);
        if (i % 100 == 0) make_file(level + L"\\file.txt", FILE_ATTRIBUTE_READONLY);
        ASSERT_TRUE(MoveFileW(chain.c_str(), (level + L"\\d").c_str())) << i << ": " << GetLastError();
        ASSERT_TRUE(MoveFileW(level.c_str(), chain.c_str())) << i << ": " << GetLastError();
    }
}

// The most handles the process has open while `work` runs, sampled from a
// second thread (a bound: a sweep that held one handle per level would show
// thousands).
template <typename Work>
DWORD most_handles_while(Work work) {
    struct Sampler {
        volatile LONG done = 0;
        DWORD most = 0;
    } sampler;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* arg) -> DWORD {
            auto* s = static_cast<Sampler*>(arg);
            while (InterlockedCompareExchange(&s->done, 0, 0) == 0) {
                DWORD count = 0;
                if (GetProcessHandleCount(GetCurrentProcess(), &count)) s->most = std::max(s->most, count);
                Sleep(1);
            }
            return 0;
        },
        &sampler, 0, nullptr);
    EXPECT_NE(thread, nullptr);
    work();
    InterlockedExchange(&sampler.done, 1);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return sampler.most;
}

// A leftover folder thousands of levels deep (deeper than a walk recursing
// once per level survives on the thread's stack) is met without a crash and
// with the process's handles flat.
TEST_F(TempEntries, ADeepFolderGoesWithoutCrashOrAHandlePerLevel) {
    constexpr int kDepth = 4500;
    make_chain(root(), L"Tamo-1.8.0-updater-dEePdEeP", kDepth);
    if (HasFatalFailure()) return;
    DWORD before = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));

    Status removed;
    const DWORD most = most_handles_while([&] {
        Win32TempFolderEntries entries(narrow(root()));
        removed = entries.remove_folder("Tamo-1.8.0-updater-dEePdEeP");
    });

    EXPECT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(left(), std::vector<std::string>{});
    // The sampling thread's own handle and a few open folders at most.
    EXPECT_LT(most, before + 16) << "before: " << before;
    DWORD after = 0;
    ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

// A leftover update folder with links inside (to a folder and to a file
// outside it) and a top-level link named like an update folder, all made by
// the test's set-up (tests/wine/CMakeLists.txt). Nothing a link leads to is
// touched: the top-level link is no folder of ours, and a link inside goes
// as a link or, where the file system cannot open a link as itself (Wine
// opens through it), stays; everything else in the folder goes.
TEST(LinkedTree, TheSweepNeverGoesThroughALink) {
    wchar_t value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"TAMO_LINKED_TREE", value, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH) << "TAMO_LINKED_TREE is not set: run through ctest";
    std::wstring tree(value, length);
    std::replace(tree.begin(), tree.end(), L'/', L'\\');
    const std::wstring update = tree + L"\\temp\\Tamo-1.8.0-updater-aB3dE6gH";
    ASSERT_NE(GetFileAttributesW((update + L"\\outside-link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
        << "the set-up's link does not show as one";

    Win32TempFolderEntries entries(narrow(tree + L"\\temp"));
    auto names = entries.plain_folders();
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, std::vector<std::string>{"Tamo-1.8.0-updater-aB3dE6gH"});
    (void)update::sweep_update_folders(entries, "Tamo", update::SweepPlan{1, {}}, [](auto) {});

    // What the links lead to, whole.
    EXPECT_TRUE(exists(tree + L"\\outside\\keep.txt"));
    EXPECT_TRUE(exists(tree + L"\\temp\\Tamo-1.9.0-updater-LiNkEd00"));
    // The folder's own file went; whatever is left of the folder is links.
    EXPECT_FALSE(exists(update + L"\\sub\\file.txt"));
    for (const wchar_t* folder : {L"", L"\\sub"}) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW((update + folder + L"\\*").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L".." || (folder[0] == L'\0' && name == L"sub")) continue;
            EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
                << narrow(name) << " was left";
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
}

}  // namespace
}  // namespace tamo::platform::win32
