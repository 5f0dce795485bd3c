#include "update/release.hpp"

#include <set>
#include <utility>

#include "base/json_read.hpp"

namespace tamo::update {
namespace {

using nlohmann::json;

// What the plain JSON tree forgets: the top-level members in document order
// (duplicates included) and the first repeated key of each platform entry.
class Recorder {
public:
    std::vector<std::pair<std::string, json>> members;
    std::map<std::string, std::string> entry_duplicates;  // platform key -> repeated field

    bool operator()(int /*depth*/, json::parse_event_t event, json& parsed) {
        using E = json::parse_event_t;
        switch (event) {
            case E::object_start:
                frames_.push_back(Frame{true, {}, {}});
                break;
            case E::array_start:
                frames_.push_back(Frame{false, {}, {}});
                break;
            case E::key:
                on_key(parsed.get<std::string>());
                break;
            case E::object_end:
            case E::array_end:
                if (!frames_.empty()) frames_.pop_back();
                complete_member(parsed);
                break;
            case E::value:
                complete_member(parsed);
                break;
        }
        return true;
    }

private:
    struct Frame {
        bool is_object;
        std::set<std::string> keys;
        std::string last_key;
    };

    void on_key(std::string key) {
        if (frames_.empty()) return;
        Frame& frame = frames_.back();
        if (frames_.size() == 3 && frames_[0].last_key == "platforms" && frame.keys.contains(key)) {
            entry_duplicates.try_emplace(frames_[1].last_key, key);
        }
        frame.keys.insert(key);
        frame.last_key = key;
        if (frames_.size() == 1) pending_ = std::move(key);
    }

    // A copy, since the tree keeps only the last of repeated keys; the reader
    // built nothing deeper than its limit, so the copy's recursion is bounded.
    void complete_member(const json& value) {
        if (frames_.size() != 1 || !frames_[0].is_object || !pending_) return;
        members.emplace_back(std::move(*pending_), value);
        pending_.reset();
    }

    std::vector<Frame> frames_;
    std::optional<std::string> pending_;
};

std::string duplicate(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}
std::string missing(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}
std::string wrong_type(std::string_view key, std::string_view expected) {
    return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected);
}

Result<Url> read_url(const json& value) {
    if (!value.is_string()) return fail(wrong_type("url", "a string"));
    auto url = Url::parse(value.get<std::string>());
    if (!url) return fail("invalid value for `url`: " + url.error().message);
    return url;
}

Result<PackageRef> read_entry(const std::string& key, const json& entry, const Recorder& recorder) {
    if (!entry.is_object())
        return fail(wrong_type("platforms", "an object of url and signature per platform"));
    if (auto dup = recorder.entry_duplicates.find(key); dup != recorder.entry_duplicates.end()) {
        if (dup->second == "url" || dup->second == "signature") return fail(duplicate(dup->second));
    }
    auto url_it = entry.find("url");
    if (url_it == entry.end()) return fail(missing("url"));
    auto url = read_url(*url_it);
    if (!url) return std::unexpected(url.error());
    auto sig_it = entry.find("signature");
    if (sig_it == entry.end()) return fail(missing("signature"));
    if (!sig_it->is_string()) return fail(wrong_type("signature", "a string"));
    return PackageRef{std::move(*url), sig_it->get<std::string>(), {}};
}

Result<SemVer> read_version(const json& value) {
    if (!value.is_string()) return fail(wrong_type("version", "a string"));
    std::string_view text = value.get_ref<const std::string&>();
    while (text.starts_with('v')) text.remove_prefix(1);
    return SemVer::parse(text);
}

Result<std::optional<std::string>> read_optional_string(std::string_view key, const json& value) {
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return fail(wrong_type(key, "a string or null"));
    return std::optional<std::string>(value.get<std::string>());
}

Result<Release> read_release(json raw, const Recorder& recorder) {
    if (!raw.is_object()) return fail("invalid type: expected a release object");
    Release release;
    std::set<std::string> seen;
    bool has_version = false;
    const json* top_url = nullptr;
    const json* top_signature = nullptr;

    for (const auto& [key, value] : recorder.members) {
        const std::string name = key == "name" ? "version" : key;
        static const std::set<std::string> known = {"version",   "notes", "pub_date",
                                                    "platforms", "url",   "signature"};
        if (!known.contains(name)) continue;
        if (!seen.insert(name).second) return fail(duplicate(name));

        if (name == "version") {
            auto version = read_version(value);
            if (!version) return std::unexpected(version.error());
            release.version = std::move(*version);
            has_version = true;
        } else if (name == "notes") {
            auto notes = read_optional_string(name, value);
            if (!notes) return std::unexpected(notes.error());
            release.notes = std::move(*notes);
        } else if (name == "pub_date") {
            auto text = read_optional_string(name, value);
            if (!text) return std::unexpected(text.error());
            if (*text) {
                auto date = DateTime::parse(**text);
                if (!date) return fail("invalid value for `pub_date`: " + date.error().message);
                release.pub_date = *date;
            }
        } else if (name == "platforms") {
            if (value.is_null()) continue;
            if (!value.is_object()) return fail(wrong_type("platforms", "an object or null"));
            std::map<std::string, PackageRef> table;
            for (const auto& [platform, entry] : value.items()) {
                auto package = read_entry(platform, entry, recorder);
                if (!package) return std::unexpected(package.error());
                table.emplace(platform, std::move(*package));
            }
            release.platforms = std::move(table);
        } else if (name == "url") {
            top_url = value.is_null() ? nullptr : &value;
        } else if (name == "signature") {
            top_signature = value.is_null() ? nullptr : &value;
        }
    }

    if (!has_version) return fail(missing("version"));
    if (!release.platforms) {
        if (top_url == nullptr) return fail("the `url` field was not set on the updater response");
        auto url = read_url(*top_url);
        if (!url) return std::unexpected(url.error());
        if (top_signature == nullptr)
            return fail("the `signature` field was not set on the updater response");
        if (!top_signature->is_string()) return fail(wrong_type("signature", "a string or null"));
        release.package = PackageRef{std::move(*url), top_signature->get<std::string>(), {}};
    }
    release.raw = std::move(raw);
    return release;
}

}  // namespace

std::optional<Result<Release>> parse_release(std::string_view body) {
    Recorder recorder;
    auto raw = read_json(body, JsonLimits{.max_bytes = kMaxReleaseBytes},
                         [&recorder](int depth, json::parse_event_t event, json& parsed) {
                             return recorder(depth, event, parsed);
                         });
    if (!raw) {
        if (raw.error().fault == JsonFault::Syntax) return std::nullopt;
        return fail("the release JSON was refused: " + raw.error().message);
    }
    if (raw->is_discarded()) return std::nullopt;
    return read_release(std::move(*raw), recorder);
}

std::vector<std::string> platform_keys(const Target& target) {
    std::vector<std::string> keys;
    const std::string base = target.os + "-" + target.arch;
    if (target.bundle) keys.push_back(base + "-" + *target.bundle);
    keys.push_back(base);
    return keys;
}

Result<PackageRef> choose_package(const Release& release, const std::vector<std::string>& keys) {
    if (!release.platforms) {
        if (release.package) return *release.package;
        return fail("the `url` field was not set on the updater response");
    }
    for (const auto& key : keys) {
        if (auto it = release.platforms->find(key); it != release.platforms->end()) {
            PackageRef chosen = it->second;
            chosen.key = key;
            return chosen;
        }
    }
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) list += ", ";
        list += "\"" + keys[i] + "\"";
    }
    list += "]";
    return fail("None of the fallback platforms `" + list +
                "` were found in the response `platforms` object");
}

}  // namespace tamo::update
