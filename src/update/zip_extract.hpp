#pragma once
// Unpacking a zip package into the installer's temporary folder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/result.hpp"
#include "update/install_env.hpp"

namespace tamo::update {

// The entry's path inside the folder, "/"-separated, or nothing for an entry
// that names no file (".", "./"). Names that would land outside the folder
// fail: "..", absolute paths, drive letters and any other ":" (Windows reads
// "\" as a separator too).
Result<std::optional<std::string>> contained_entry_path(std::string_view name);

// Checks every entry first (see above; symbolic links are refused too), so
// that a bad archive writes nothing, then extracts all of them. Failures
// carry the archive reader's message or the temporary files' error.
Status extract_zip(std::span<const std::uint8_t> archive, TempFiles& temp, const std::string& folder);

}  // namespace tamo::update
