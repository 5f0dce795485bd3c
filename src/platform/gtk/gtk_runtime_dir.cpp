/*
 * Builds the path of the single-instance socket and refuses anything that could not hold it. The
 * identifier is checked first, since it becomes part of file names. Then a folder is chosen, the
 * runtime folder given or a per-user one under `tmp_root`, and last the finished path is measured
 * against a socket address.
 */
#include "platform/gtk/gtk_runtime_dir.hpp"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/gtk/gtk_os_error.hpp"

namespace tamo::platform::gtk {
namespace {

bool usable_runtime_dir(const char* value, uid_t uid) {
    if (value == nullptr || value[0] != '/') return false;
    struct stat st {};
    // Followed: a runtime folder reached through a link is still the user's.
    if (::stat(value, &st) != 0) return false;
    // Any bit for group or others rules the folder out: 0750 & 077 leaves 050, while 0700 leaves
    // 0.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

Status valid_identifier(std::string_view identifier) {
    // The explicit length 2 keeps the NUL byte in the search set; built from the bare literal, the
    // view would end after the slash.
    if (identifier.empty() || identifier == "." || identifier == ".." ||
        identifier.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return fail("unusable application identifier for the instance socket: \"" + std::string(identifier) +
                    "\"");
    }
    return {};
}

}  // namespace

Status check_private_dir(const std::filesystem::path& dir, uid_t uid) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail_os(errno);
    if (!S_ISDIR(st.st_mode)) return fail(dir.string() + " is not a folder");
    if (st.st_uid != uid) return fail(dir.string() + " belongs to another user");
    // The mask takes in the setuid, setgid and sticky bits, so 01700 is refused as well.
    if ((st.st_mode & 07777) != 0700) return fail(dir.string() + " must have mode 0700");
    return {};
}

Result<std::filesystem::path> instance_socket_path(std::string_view identifier, const char* runtime_dir,
                                                   uid_t uid, const std::filesystem::path& tmp_root) {
    if (auto ok = valid_identifier(identifier); !ok) return std::unexpected(ok.error());
    const std::string name = std::string(identifier) + ".sock";

    std::filesystem::path dir;
    if (usable_runtime_dir(runtime_dir, uid)) {
        dir = runtime_dir;
    } else {
        dir = tmp_root / (std::string(identifier) + "-" + std::to_string(uid));
        // A folder that exists already is no error yet: the check below decides whether it will
        // do.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail_os(errno);
        if (auto ok = check_private_dir(dir, uid); !ok) return std::unexpected(ok.error());
    }
    std::filesystem::path path = dir / name;
    // The size leaves out the closing NUL, hence `>=`: with Linux's 108 bytes, 107 is the longest
    // path that fits.
    if (path.native().size() >= sizeof(sockaddr_un::sun_path)) {
        return fail("the instance socket path is too long: " + path.string());
    }
    return path;
}

Result<std::filesystem::path> instance_socket_path(std::string_view identifier) {
    return instance_socket_path(identifier, std::getenv("XDG_RUNTIME_DIR"), ::getuid());
}

}  // namespace tamo::platform::gtk
