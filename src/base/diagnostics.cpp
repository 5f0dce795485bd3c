#include "base/diagnostics.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tamo {
namespace {

constexpr std::string_view kPrefix = "tamo: ";

// A line on the stack: one write keeps lines from two threads apart.
struct Line {
    char text[1024];
    std::size_t size = 0;

    void add(std::string_view part) noexcept {
        // The last byte is kept for the newline.
        const std::size_t room = sizeof text - 1 - size;
        const std::size_t n = part.size() < room ? part.size() : room;
        for (std::size_t i = 0; i < n; ++i) text[size + i] = part[i];
        size += n;
    }
    void end() noexcept { text[size++] = '\n'; }
};

}  // namespace

void diagnose(std::initializer_list<std::string_view> parts) noexcept {
    Line line;
    line.add(kPrefix);
    for (std::string_view part : parts) line.add(part);
    line.end();
    std::fwrite(line.text, 1, line.size, stderr);
    std::fflush(stderr);
}

void test_trace([[maybe_unused]] std::initializer_list<std::string_view> parts) noexcept {
#ifdef TAMO_TEST_ONLY_TRACE
    const char* path = std::getenv("TAMO_TEST_ONLY_TRACE");
    if (path == nullptr || *path == '\0') return;
    Line line;
    for (std::string_view part : parts) line.add(part);
    line.end();
    // Opened for each line in append mode: the shell and its later starts
    // may share the file, and a line is one write at its end.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "ab"), &std::fclose);
    if (file) std::fwrite(line.text, 1, line.size, file.get());
#endif
}

}  // namespace tamo
