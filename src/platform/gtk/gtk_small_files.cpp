/*
 * Creates folders and reads, replaces and removes small files through plain system calls, turning
 * errno into a Status or Result. Descriptors sit in UniqueFd, so early returns close them, and
 * interrupted reads and writes are resumed.
 */
#include "platform/gtk/gtk_small_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/gtk/gtk_os_error.hpp"
#include "platform/gtk/gtk_unique_fd.hpp"

namespace tamo::platform::gtk {

Status make_dirs(const std::filesystem::path& dir, mode_t mode) {
    std::filesystem::path partial;
    // Grows the path one part at a time: /home/u/.config tries /home, /home/u, then the whole, and
    // the root itself is skipped.
    for (const auto& part : dir) {
        partial /= part;
        if (partial == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), mode) == 0 || errno == EEXIST) continue;
        return fail_os(errno);
    }
    struct stat st {};
    // EEXIST is also what a plain file in the way gives, so the end result is checked to be a
    // folder.
    if (::stat(dir.c_str(), &st) != 0) return fail_os(errno);
    if (!S_ISDIR(st.st_mode)) return fail_os(ENOTDIR);
    return {};
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content, mode_t mode) {
    // Kept beside the target because rename() cannot cross file systems.
    std::string temp = path.native() + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return fail_os(errno);
    // Takes the error as an argument, so it is read before unlink() can overwrite errno.
    auto discard = [&](int err) {
        ::unlink(temp.c_str());
        return fail_os(err);
    };
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return discard(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // mkostemp creates the file with mode 0600, so the wanted mode is set here. The content is
    // flushed before the rename gives it the real name.
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) return discard(errno);
    // Ownership is released first, so the descriptor is not closed a second time on return.
    if (::close(fd.release()) != 0) return discard(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard(errno);
    return {};
}

Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path, std::size_t max_size) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail_os(errno);
    }
    std::string content;
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_os(errno);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so reading stops at most one buffer past the limit; exactly
        // `max_size` bytes still pass.
        if (content.size() > max_size) return fail_os(EFBIG);
    }
    return std::optional<std::string>{std::move(content)};
}

Status remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return fail_os(errno);
    return {};
}

}  // namespace tamo::platform::gtk
