/*
 * Unpacks a zip held in memory in two passes. The first turns each entry's name into a contained
 * relative path, refuses links and collects a plan; the second makes the folders and streams the
 * files through TempFiles in archive order. The archive reads from the caller's bytes, so these
 * must outlive the whole extraction. An error in the second pass returns at once, when earlier
 * entries may already be written.
 */
#include "update/zip_extract.hpp"

#include <memory>
#include <vector>

#include <zip.h>

namespace tamo::update {
namespace {

struct ArchiveCloser {
    // Discarding closes the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Unix file-type bits in the upper half of the external attributes.
constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kSymlink = 0120000;

std::string outside(std::string_view name) {
    return "the archive entry `" + std::string(name) + "` would be written outside the extraction folder";
}

Result<Archive> open_archive(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: the bytes stay the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(message);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // The text belongs to the error object, so it is copied before zip_error_fini releases it.
        std::string message = zip_error_strerror(&error);
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it, so it is freed only on this path.
        zip_source_free(source);
        zip_error_fini(&error);
        return fail(message);
    }
    zip_error_fini(&error);
    return Archive(archive);
}

bool is_link(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    // The upper 16 bits are a Unix mode only when the entry was made on Unix. A link with mode
    // 0120777 masks to 0120000 and matches.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymlink;
}

// Streams one entry into its file: only the writer's buffer is held, never
// the whole (decompressed) entry.
Status extract_entry(zip_t* archive, zip_uint64_t index, TempFiles& temp, const std::string& folder,
                     const std::string& path) {
    Entry file(zip_fopen_index(archive, index, 0));
    if (!file) return fail(zip_strerror(archive));
    return temp.write_stream(folder, path, [&](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
        // libzip returns 0 at the end of the entry, which is passed on as a count; only a negative
        // result is an error.
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) return fail(zip_file_strerror(file.get()));
        return static_cast<std::size_t>(got);
    });
}

// An entry that passed the checks. The index finds its data again in the second pass, and the path
// is the checked form, not the raw name.
struct Planned {
    zip_uint64_t index;
    std::string path;
    bool is_folder;
};

}  // namespace

Result<std::optional<std::string>> contained_entry_path(std::string_view name) {
    std::string normalised(name);
    for (char& c : normalised) {
        if (c == '\\') c = '/';
    }
    // Tested after the backslashes are converted, so "\x" and "\\server\x" are refused as well.
    if (normalised.starts_with('/')) return fail(outside(name));
    std::string path;
    std::string_view rest = normalised;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty and "." parts drop out: "a\.\b//c" becomes "a/b/c".
        if (part.empty() || part == ".") continue;
        // Any ".." is refused, even in "a/../b", which would stay inside the folder.
        if (part == ".." || part.find(':') != std::string_view::npos) return fail(outside(name));
        if (!path.empty()) path += '/';
        path += part;
    }
    if (path.empty()) return std::optional<std::string>();
    return std::optional<std::string>(path);
}

Status extract_zip(std::span<const std::uint8_t> bytes, TempFiles& temp, const std::string& folder) {
    auto archive = open_archive(bytes);
    if (!archive) return std::unexpected(archive.error());
    zip_t* za = archive->get();

    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return fail(zip_strerror(za));
    std::vector<Planned> plan;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(za, i, 0);
        if (raw == nullptr) return fail(zip_strerror(za));
        const std::string_view name(raw);
        auto path = contained_entry_path(name);
        if (!path) return std::unexpected(path.error());
        // Comes before the skip of nameless entries, so a link called "./" fails the archive too.
        if (is_link(za, i)) {
            return fail("the archive entry `" + std::string(name) +
                        "` is a link; update archives must not hold links");
        }
        if (!*path) continue;
        // Read from the raw name, because the checked path has lost its trailing separator.
        const bool is_folder = name.ends_with('/') || name.ends_with('\\');
        plan.push_back(Planned{i, std::move(**path), is_folder});
    }

    for (const auto& entry : plan) {
        if (entry.is_folder) {
            if (auto made = temp.make_folder(folder, entry.path); !made) return made;
            continue;
        }
        if (auto written = extract_entry(za, entry.index, temp, folder, entry.path); !written) return written;
    }
    return {};
}

}  // namespace tamo::update
