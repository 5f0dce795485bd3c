/*
 * Gives each test its own folder on disk and small helpers to fill and read files in it. The
 * folder lives exactly as long as its TempDir object, so paths taken from it must not be used
 * afterwards.
 */
#pragma once
// A fresh private folder (mode 0700) for one test, removed with its content.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace tamo::testing {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An unset, empty or relative TMPDIR falls back to /tmp. mkdtemp then replaces the X's
        // inside this string, so it must be writable.
        std::string tmpl =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tamo-test-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        // Tests may have taken permissions away; give them back first.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        // Links are removed as links; what they lead to stays.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the text can be read back on
    // return.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tamo::testing
