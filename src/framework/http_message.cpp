/*
 * Finds a header by linear scan, folding only A-Z, so the locale plays no part.
 */
#include "framework/http_message.hpp"

#include <algorithm>

namespace tamo::fw {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // Sizes go first: std::equal reads a.size() characters from b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

}  // namespace

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& h : headers) {
        // The view points into `headers` and must not outlive it; an empty value still counts as
        // found.
        if (equal_ignoring_case(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

}  // namespace tamo::fw
