#pragma once
// TempFiles on the standard file-system library: the user's temporary folder
// as the OS reports it (TMPDIR on Linux, GetTempPath on Windows).
#include "update/install_env.hpp"

namespace tamo::update {

class FsTempFiles final : public TempFiles {
public:
    Result<std::string> create_folder(std::string_view prefix) override;
    Status write_stream(const std::string& folder, std::string_view relative, const ReadPiece& read) override;
    Status make_folder(const std::string& folder, std::string_view relative) override;
    Result<std::vector<std::string>> list(const std::string& folder) override;
    std::string path_of(const std::string& folder, std::string_view name) const override;
    void remove_folder(const std::string& folder) override;
};

}  // namespace tamo::update
