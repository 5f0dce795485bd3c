#pragma once
// Where a download is saved when nobody picks the file: a name the page's
// server suggested cannot leave the folder, and a file already there is
// never replaced; the new one gets the first free "name (n).ext".
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tamo::fw {

// The suggested name as a plain file name: only its last path component,
// without control characters or a leading dot; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `folder`/`name`, or `folder`/"stem (n).ext" with the first n from 1 on for
// which `exists` says no.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& name,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace tamo::fw
