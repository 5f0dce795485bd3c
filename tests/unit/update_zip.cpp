#include "update_zip.hpp"

#include <stdexcept>

#include <zip.h>

#include "update_tools.hpp"

namespace tamo::update::testing {

Bytes make_zip(const std::vector<ZipEntry>& entries) {
    const auto path = work_folder("zip") / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("zip_open failed");
    for (const auto& entry : entries) {
        if (entry.name.ends_with('/')) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                throw std::runtime_error("zip_dir_add failed: " + entry.name);
            }
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip_file_add failed: " + entry.name);
        if (entry.symlink) {
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t{0120777} << 16);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
    return read_bytes(path);
}

}  // namespace tamo::update::testing
