#pragma once
// Desktop Entry files (freedesktop.org), as far as the autostart entry and
// the scheme handler need them: writing one group, reading one group's
// keys, the value escapes and the Exec quoting.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamo::platform::gtk {

inline constexpr std::string_view kDesktopEntryGroup = "Desktop Entry";

// One Exec argument, always quoted: inside double quotes '"', '`', '$' and
// '\' get a backslash; a literal '%' becomes "%%" (a field code otherwise).
// The result is an Exec value before the general value escapes.
std::string quote_exec_arg(std::string_view arg);

// The general escapes of string values: '\' -> "\\", newline -> "\n",
// tab -> "\t", carriage return -> "\r", and a space at either end -> "\s"
// (readers drop white space there).
std::string escape_value(std::string_view value);
std::string unescape_value(std::string_view raw);

// A list value split at ';' (an escaped "\;" stays in its element), each
// element unescaped; empty elements are dropped.
std::vector<std::string> split_list(std::string_view raw);
// The file form of a list: elements escaped, each followed by ';'.
std::string join_list(const std::vector<std::string>& items);

// The keys of `group` with their values as written (unescape_value or
// split_list read them; later duplicates win), or nothing when the text has
// no such group. Comments and blank lines are skipped; white space around
// '=' is ignored. Localised keys keep their "[locale]" suffix.
using EntryKeys = std::map<std::string, std::string, std::less<>>;
std::optional<EntryKeys> read_group(std::string_view text, std::string_view group = kDesktopEntryGroup);

// A file of one group with `keys` in this order; values in file form
// (escape_value or join_list make them).
std::string render_group(std::string_view group,
                         const std::vector<std::pair<std::string, std::string>>& keys);

// A boolean value as desktops read it ("true"/"false", also "1"/"0").
std::optional<bool> parse_bool(std::string_view value);

}  // namespace tamo::platform::gtk
