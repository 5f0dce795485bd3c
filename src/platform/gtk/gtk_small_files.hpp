#pragma once
// The few file operations the XDG entries need, each failure reported as
// the system's text with " (os error N)".
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tamo::platform::gtk {

// Creates `dir` and its missing parents with `mode` (XDG asks 0700 for
// folders made on the user's behalf).
Status make_dirs(const std::filesystem::path& dir, mode_t mode = 0700);

// Replaces `path` in one step: the content goes to a temporary file in the
// same folder, which is then renamed over it. A reader sees the old file or
// the new one, never a part.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content, mode_t mode = 0644);

// The content, or nothing when there is no such file. Files above
// `max_size` are refused.
Result<std::optional<std::string>> read_small_file(const std::filesystem::path& path,
                                                   std::size_t max_size = 1u << 20);

Status remove_file(const std::filesystem::path& path);

}  // namespace tamo::platform::gtk
