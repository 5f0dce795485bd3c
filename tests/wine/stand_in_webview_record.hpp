#pragma once
// Reading the stand-in WebView2 runtime's record (TAMO_STANDIN_WEBVIEW_LOG:
// one JSON object per line, see stand_in_webview_loader.cpp) from a test,
// while the program writing it runs or after it ended.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tamo::platform::win32::testing {

// The record's lines, without their line feeds; none while there is no file.
// A last line without its line feed is still being written and is left out.
inline std::vector<std::string> stand_in_webview_record(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    for (std::size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

inline bool stand_in_webview_recorded(const std::wstring& path, const std::string& line) {
    for (const auto& recorded : stand_in_webview_record(path)) {
        if (recorded == line) return true;
    }
    return false;
}

// Waits until the record holds `line` exactly; false when it still does not
// after `ms` (a deadline for a program that stopped, not a measure).
inline bool wait_for_stand_in_webview_line(const std::wstring& path, const std::string& line, DWORD ms) {
    constexpr DWORD kPollMs = 50;
    for (DWORD waited = 0;; waited += kPollMs) {
        if (stand_in_webview_recorded(path, line)) return true;
        if (waited >= ms) return false;
        Sleep(kPollMs);
    }
}

}  // namespace tamo::platform::win32::testing
