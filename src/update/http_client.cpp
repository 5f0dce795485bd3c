/*
 * Holds what does not depend on a backend: header lookup by name and the wording of transport
 * errors. HttpResponseHead::header and request-side callers share one search, so names compare
 * alike in both.
 */
#include "update/http_client.hpp"

#include <algorithm>

namespace tamo::update {
namespace {

char lower(char c) {
    // Changes only A to Z, whatever the locale; other bytes compare exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal reads as many characters from `b` as `a` has
    // and would run past a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view kind_text(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::Builder:
            return "builder error";
        case HttpErrorKind::Request:
            return "error sending request";
        case HttpErrorKind::Redirect:
            return "error following redirect";
        case HttpErrorKind::Body:
            return "request or response body error";
        case HttpErrorKind::Decode:
            return "error decoding response body";
        case HttpErrorKind::Upgrade:
            return "error upgrading connection";
    }
    // Only for a value outside the enumeration, since each named kind returns above.
    return "error sending request";
}

}  // namespace

std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        // With duplicate names the earliest entry wins, and the value is returned as a copy.
        if (equals_ignore_case(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
    return find_header(headers, name);
}

std::string http_error_text(HttpErrorKind kind, std::optional<std::string_view> url) {
    std::string text(kind_text(kind));
    if (url) {
        text += " for url (";
        text += *url;
        text += ")";
    }
    return text;
}

}  // namespace tamo::update
