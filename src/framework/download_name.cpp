#include "framework/download_name.hpp"

namespace tamo::fw {

std::string safe_download_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string out;
    for (char c : suggested) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) continue;
        out.push_back(c);
    }
    // No hidden files, and never "." or "..".
    while (!out.empty() && (out.front() == '.' || out.front() == ' ')) out.erase(out.begin());
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? "download" : out;
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
    auto candidate = folder / name;
    if (!exists(candidate)) return candidate;
    // "archive.tar.gz" keeps ".tar.gz" together only as far as the last dot:
    // "archive.tar (1).gz" is what browsers do as well.
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (unsigned n = 1;; ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!exists(candidate)) return candidate;
    }
}

}  // namespace tamo::fw
