#pragma once
// Where the single-instance socket lives. $XDG_RUNTIME_DIR when it is usable
// (an absolute path to a folder of ours that nobody else may enter);
// otherwise a private folder <tmp>/<identifier>-<uid>, made with mode 0700
// when missing and refused when it is anything but a real folder of ours
// with exactly that mode: a folder someone else prepared could let them
// read hand-overs or stand in for the running instance.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace tamo::platform::gtk {

// "<identifier>.sock" in the folder above. `runtime_dir` is the value of
// XDG_RUNTIME_DIR (nullptr when unset).
Result<std::filesystem::path> instance_socket_path(std::string_view identifier, const char* runtime_dir,
                                                   uid_t uid, const std::filesystem::path& tmp_root = "/tmp");

// The same, from this process's environment and user.
Result<std::filesystem::path> instance_socket_path(std::string_view identifier);

// Ok when `dir` (not followed if it is a symbolic link) is a folder owned by
// `uid` with mode 0700.
Status check_private_dir(const std::filesystem::path& dir, uid_t uid);

}  // namespace tamo::platform::gtk
