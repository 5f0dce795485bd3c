#include "platform/gtk/gtk_desktop_entry.hpp"

namespace tamo::platform::gtk {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string quote_exec_arg(std::string_view arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string escape_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                out += i == 0 || i + 1 == value.size() ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string unescape_value(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (const char next = raw[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Not a general escape ("\;" in lists): kept as written.
                out += '\\';
                out += next;
        }
    }
    return out;
}

std::vector<std::string> split_list(std::string_view raw) {
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (raw[i] == ';') {
            if (!current.empty()) items.push_back(unescape_value(current));
            current.clear();
        } else {
            current += raw[i];
        }
    }
    if (!current.empty()) items.push_back(unescape_value(current));
    return items;
}

std::string join_list(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        for (const char c : escape_value(item)) {
            if (c == ';') out += '\\';
            out += c;
        }
        out += ';';
    }
    return out;
}

std::optional<EntryKeys> read_group(std::string_view text, std::string_view group) {
    std::optional<EntryKeys> keys;
    bool inside = false;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inside = line.back() == ']' && line.substr(1, line.size() - 2) == group;
            if (inside && !keys) keys.emplace();
            continue;
        }
        if (!inside) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        // The raw value is kept whole for lists, whose "\;" must survive
        // until they are split.
        (*keys)[std::string(key)] = std::string(trim(line.substr(eq + 1)));
    }
    return keys;
}

std::string render_group(std::string_view group,
                         const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string out = "[" + std::string(group) + "]\n";
    for (const auto& [key, value] : keys) out += key + "=" + value + "\n";
    return out;
}

std::optional<bool> parse_bool(std::string_view value) {
    value = trim(value);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    return std::nullopt;
}

}  // namespace tamo::platform::gtk
