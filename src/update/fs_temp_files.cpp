/*
 * Creates a private temporary folder and does the later file work inside it. The path text that
 * create_folder returns is what callers pass back as `folder` to the other methods; no state is
 * kept between calls. Failures become error texts, except in remove_folder, which ignores them.
 */
#include "update/fs_temp_files.hpp"

#include "update/fs_text.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

namespace tamo::update {
namespace {

namespace fs = std::filesystem;

using fs_text::from_utf8;
using fs_text::os_error;
using fs_text::to_utf8;

// `relative` uses "/" between parts; the path library joins them in the OS's form.
fs::path inside(const std::string& folder, std::string_view relative) {
    // Splits at each "/": "a/b.txt" appends "a", then "b.txt". For the last part `slash` is npos,
    // so substr takes all that is left and the loop stops.
    fs::path path = from_utf8(folder);
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        path /= from_utf8(relative.substr(0, slash));
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return path;
}

// What is held of a file on its way to disk.
constexpr std::size_t kWritePiece = std::size_t{1} << 20;

std::string random_suffix() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    // The bounds are inclusive and sizeof counts the closing NUL: 63 - 2 gives 0 to 61, the
    // indexes of the 62 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string out;
    for (int i = 0; i < 8; ++i) out += alphabet[pick(seed)];
    return out;
}

}  // namespace

Result<std::string> FsTempFiles::create_folder(std::string_view prefix) {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return fail(os_error(error));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate = base / from_utf8(std::string(prefix) + random_suffix());
        // create_directory gives false without an error when a folder of that name already exists.
        // Only that case tries another suffix, so a folder made by someone else is never taken
        // over; a real error ends the loop at once.
        if (fs::create_directory(candidate, error)) {
            // Private before anything is written into it: the installer is
            // started from there, so nobody else may read or swap it.
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
            if (error) {
                // Kept aside because the removal below overwrites `error`, and the caller should
                // learn why the permissions failed.
                const std::error_code denied = error;
                fs::remove(candidate, error);
                return fail(os_error(denied));
            }
            return to_utf8(candidate);
        }
        if (error) return fail(os_error(error));
    }
    // Reached only when all 16 names were taken.
    return fail(os_error(std::make_error_code(std::errc::file_exists)));
}

Status FsTempFiles::write_stream(const std::string& folder, std::string_view relative,
                                 const ReadPiece& read) {
    const fs::path path = inside(folder, relative);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return fail(os_error(error));
    // The stream itself carries no error code, so errno is read after a failure. Clearing it first
    // keeps an older, unrelated value out of the message; if it is still 0, EIO is reported.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto write_failed = [] {
        return fail(os_error(std::error_code(errno != 0 ? errno : EIO, std::generic_category())));
    };
    if (!out) return write_failed();
    std::vector<std::uint8_t> buffer(kWritePiece);
    while (true) {
        // Each call fills at most the 1 MiB buffer and returns the byte count, with 0 as the end,
        // so an empty source leaves an empty file. When reading fails, what has been written so
        // far stays on disk.
        auto got = read(buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
        out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(*got));
        if (!out) return write_failed();
    }
    // Closing writes out what the stream still buffers, so a full disk may show only now. Without
    // the check after it, a cut-off file would count as written.
    out.close();
    if (!out) return write_failed();
    return {};
}

Status FsTempFiles::make_folder(const std::string& folder, std::string_view relative) {
    std::error_code error;
    // A folder that already exists is no error here, and missing parents are created too.
    fs::create_directories(inside(folder, relative), error);
    if (error) return fail(os_error(error));
    return {};
}

Result<std::vector<std::string>> FsTempFiles::list(const std::string& folder) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(from_utf8(folder), error), end; !error && it != end; it.increment(error)) {
        names.push_back(to_utf8(it->path().filename()));
    }
    if (error) return fail(os_error(error));
    return names;
}

std::string FsTempFiles::path_of(const std::string& folder, std::string_view name) const {
    return to_utf8(inside(folder, name));
}

void FsTempFiles::remove_folder(const std::string& folder) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing; whatever could not be removed
    // stays behind.
    fs::remove_all(from_utf8(folder), ignored);
}

}  // namespace tamo::update
