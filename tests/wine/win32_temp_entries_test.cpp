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

// No links here: the Wine these tests run on reports success from
// CreateSymbolicLinkW without making one, so the link cases are pinned on
// Linux (update_leftover_folders_test.cpp) and win32_temp_entries.cpp reads
// the reparse-point attribute that Windows sets on every link and junction.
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

}  // namespace
}  // namespace tamo::platform::win32
