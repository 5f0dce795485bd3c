#pragma once
// What every fuzz program shares: the input as text, and a broken property
// reported as a crash so libFuzzer keeps the input that shows it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tamo::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Splits off the first line (without its '\n'); `rest` keeps what follows.
inline std::string_view first_line(std::string_view& rest) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

[[noreturn]] inline void broken(const char* property, std::string_view detail) {
    std::fprintf(stderr, "broken: %s: [%.*s]\n", property, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace tamo::fuzz
