#pragma once

// Paths and error texts of the update's own file work (std::filesystem):
// paths travel as UTF-8 text, OS errors become the text the page is shown.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tamo::update::fs_text {

inline std::filesystem::path from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

inline std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

inline std::string os_error(const std::error_code& code) {
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace tamo::update::fs_text
