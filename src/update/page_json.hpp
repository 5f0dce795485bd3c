#pragma once
// What the page receives from the update path: `UpdateInfo` (the answer of
// the check command) and `UpdateProgress` (the payload of the progress
// event), as compact JSON with their keys in a fixed order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/check.hpp"

namespace tamo::update {

inline constexpr char kProgressEventName[] = "tamo-update-progress";

struct UpdateInfo {
    std::string version;
    std::string current_version;
    std::optional<std::string> notes;
    std::optional<std::string> date;  // rendered: "2024-05-01 9:05:07.25 +03:00:00"
};

UpdateInfo update_info(const AvailableUpdate& update);

// {"version":..,"currentVersion":..,"notes":..,"date":..}
std::string to_json(const UpdateInfo& info);

struct UpdateProgress {
    std::string_view event;  // "progress" or "finished"
    std::uint64_t chunk_length = 0;
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> content_length;

    static UpdateProgress progress(std::uint64_t chunk_length, std::uint64_t downloaded,
                                   std::optional<std::uint64_t> content_length) {
        return {"progress", chunk_length, downloaded, content_length};
    }
    // Fixed values: it does not repeat the final total.
    static UpdateProgress finished() { return {"finished", 0, 0, std::nullopt}; }
};

// {"event":..,"chunkLength":..,"downloaded":..,"contentLength":..}
std::string to_json(const UpdateProgress& progress);

}  // namespace tamo::update
