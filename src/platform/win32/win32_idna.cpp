// UTS #46 ToASCII through the OS (IdnToAscii, normaliz.dll): the win32
// backend's definition of idna::to_ascii (base/idna.hpp), which the URL
// parser in src/base calls.
//
// Labels that are plain ASCII (no "xn--" prefix) or empty are only
// lowercased, as UTS #46 does with them; IdnToAscii rejects some of those
// (empty labels, hyphens in the third and fourth place), so it only sees the
// others, one at a time.
#include <windows.h>

#include <climits>
#include <string>

#include "base/idna.hpp"
#include "base/utf16.hpp"

namespace tamo::idna {
namespace {

bool is_label_separator(char16_t c) {
    return c == u'.' || c == u'\u3002' || c == u'\uFF0E' || c == u'\uFF61';
}

bool needs_idna(std::u16string_view label) {
    if (label.size() >= 4 && (label[0] == u'x' || label[0] == u'X') &&
        (label[1] == u'n' || label[1] == u'N') && label[2] == u'-' && label[3] == u'-')
        return true;
    for (char16_t c : label) {
        if (c >= 0x80) return true;
    }
    return false;
}

Result<std::string> label_to_ascii(std::u16string_view label) {
    std::string out;
    if (needs_idna(label)) {
        if (label.size() > INT_MAX) return fail("label too long");
        const auto* in = reinterpret_cast<const wchar_t*>(label.data());
        const int length = static_cast<int>(label.size());
        const int needed = IdnToAscii(0, in, length, nullptr, 0);
        if (needed <= 0) return fail("IdnToAscii failed with error " + std::to_string(GetLastError()));
        std::wstring ascii(static_cast<std::size_t>(needed), L'\0');
        const int written = IdnToAscii(0, in, length, ascii.data(), needed);
        if (written <= 0) return fail("IdnToAscii failed with error " + std::to_string(GetLastError()));
        ascii.resize(static_cast<std::size_t>(written));
        for (wchar_t c : ascii) {
            if (c >= 0x80) return fail("IdnToAscii returned non-ASCII text");
            out += static_cast<char>(c);
        }
    } else {
        for (char16_t c : label) out += static_cast<char>(c);
    }
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

Result<std::string> to_ascii(std::string_view domain) {
    const std::u16string wide = utf8_to_utf16(domain);
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= wide.size(); ++i) {
        if (i < wide.size() && !is_label_separator(wide[i])) continue;
        auto label = label_to_ascii(std::u16string_view(wide).substr(start, i - start));
        if (!label) return label;
        if (start > 0) out += '.';
        out += *label;
        start = i + 1;
    }
    return out;
}

}  // namespace tamo::idna
