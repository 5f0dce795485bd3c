#pragma once
// Builds zip archives for tests with libzip, including the entries a
// well-behaved packer would never write.
#include <cstdint>
#include <string>
#include <vector>

#include "base/base64.hpp"

namespace tamo::update::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;  // stored as a Unix symbolic link to `content`
};

Bytes make_zip(const std::vector<ZipEntry>& entries);

}  // namespace tamo::update::testing
