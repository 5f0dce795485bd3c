/*
 * Writes, removes and checks the registry entries through which Windows starts a program for a URL
 * scheme. Registration writes under the current user, removal covers the machine and the user, and
 * the check reads the merged classes root. Registration and check both build the command with
 * open_command, so its text must stay the same for the two to agree.
 */
#include "deeplink/scheme_registration.hpp"

#include "base/utf16.hpp"

namespace tamo::deeplink {

using registry::Access;
using registry::Hive;
using registry::string_value;

namespace {

constexpr std::size_t kMaxPath = 260;

std::string classes_key(std::string_view scheme) {
    return "Software\\Classes\\" + std::string(scheme);
}

bool is_drive_path(std::string_view p) {
    return p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
           p[2] == '\\';
}

// An empty name addresses the key's default value.
Status write(registry::Registry& reg, const std::string& key, std::string_view name, std::string_view text) {
    auto k = reg.create(Hive::CurrentUser, key, Access::ReadWrite);
    if (!k) return std::unexpected(k.error());
    return (*k)->set(name, string_value(text));
}

}  // namespace

// Drops the verbatim prefix where a plain form exists: "\\?\C:\app\a.exe" becomes "C:\app\a.exe",
// and "\\?\UNC\srv\share\a.exe" becomes "\\srv\share\a.exe". Other verbatim paths come back
// unchanged.
std::string registered_program_path(std::string_view path) {
    constexpr std::string_view kVerbatim = "\\\\?\\";
    if (!path.starts_with(kVerbatim)) return std::string(path);
    const std::string_view rest = path.substr(kVerbatim.size());
    if (rest.starts_with("UNC\\")) return "\\\\" + std::string(rest.substr(4));
    // A rest of 259 characters loses the prefix and one of 260 keeps it, since the Windows limit
    // counts the closing NUL.
    if (is_drive_path(rest) && rest.size() < kMaxPath) return std::string(rest);
    return std::string(path);
}

// The quotes keep a path with spaces in one piece; the shell puts the address in place of %1.
std::string open_command(std::string_view program_path) {
    return "\"" + std::string(program_path) + "\" \"%1\"";
}

// Stops at the first failed write and leaves the entries written before it.
Status SchemeRegistration::register_scheme(std::string_view scheme) {
    const std::string key = classes_key(scheme);
    if (auto s = write(reg_, key, "", "URL:" + identifier_ + " protocol"); !s) return s;
    if (auto s = write(reg_, key, "URL Protocol", ""); !s) return s;
    if (auto s = write(reg_, key + "\\DefaultIcon", "", program_ + ",0"); !s) return s;
    return write(reg_, key + "\\shell\\open\\command", "", open_command(program_));
}

Status SchemeRegistration::unregister_scheme(std::string_view scheme) {
    const std::string key = classes_key(scheme);
    for (const Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        // A hive whose key does not open is skipped, so removing an unregistered scheme succeeds.
        if (!reg_.open(hive, key, Access::Read)) continue;
        if (auto s = reg_.delete_tree(hive, key); !s) return s;
    }
    return {};
}

Result<bool> SchemeRegistration::is_registered(std::string_view scheme) {
    auto key = reg_.open(Hive::ClassesRoot, std::string(scheme) + "\\shell\\open\\command", Access::Read);
    // A key that does not open counts as "not registered", while a value that cannot be read is an
    // error.
    if (!key) return false;
    auto value = (*key)->get("");
    if (!value) return std::unexpected(value.error());
    return utf16le_to_utf8(value->data) == open_command(program_);
}

}  // namespace tamo::deeplink
