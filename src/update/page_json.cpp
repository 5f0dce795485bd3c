/*
 * Turns update data into the JSON texts the page receives. An available update is first reduced to
 * the fields meant for the page, then serialized; progress is serialized directly. Insertion order
 * sets the key order, and absent values stay in the object as null.
 */
#include "update/page_json.hpp"

#include <nlohmann/json.hpp>

namespace tamo::update {
namespace {

using nlohmann::ordered_json;

ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

std::string compact(const ordered_json& value) {
    // Indent -1 gives a single line, and false keeps non-ASCII text as UTF-8. With replace,
    // invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

UpdateInfo update_info(const AvailableUpdate& update) {
    UpdateInfo info;
    info.version = update.version;
    info.current_version = update.current_version;
    info.notes = update.notes;
    if (update.date) info.date = update.date->render();
    return info;
}

std::string to_json(const UpdateInfo& info) {
    ordered_json out = ordered_json::object();
    out["version"] = info.version;
    out["currentVersion"] = info.current_version;
    out["notes"] = optional_text(info.notes);
    out["date"] = optional_text(info.date);
    return compact(out);
}

std::string to_json(const UpdateProgress& progress) {
    ordered_json out = ordered_json::object();
    out["event"] = std::string(progress.event);
    out["chunkLength"] = progress.chunk_length;
    out["downloaded"] = progress.downloaded;
    out["contentLength"] =
        progress.content_length ? ordered_json(*progress.content_length) : ordered_json(nullptr);
    return compact(out);
}

}  // namespace tamo::update
