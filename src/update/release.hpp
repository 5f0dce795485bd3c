#pragma once
// The update endpoint's answer: a release with one package for every
// platform, or a table of packages by platform key.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/datetime.hpp"
#include "base/result.hpp"
#include "base/semver.hpp"
#include "base/url.hpp"
#include "update/updater.hpp"

namespace tamo::update {

struct PackageRef {
    Url url;
    std::string signature;  // base64 of a minisign signature file
    std::string key;        // the `platforms` key it came from; empty for the top-level one
};

struct Release {
    SemVer version;  // leading "v"s removed
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    std::optional<std::map<std::string, PackageRef>> platforms;
    std::optional<PackageRef> package;  // the top-level one, when there is no `platforms`
    nlohmann::json raw;
};

// The longest release text read; the check stops reading there.
inline constexpr std::size_t kMaxReleaseBytes = std::size_t{4} << 20;

// Reads an answer body. Gives nothing when the body is not JSON at all, an
// error when it is JSON but not a valid release or beyond the reader's limits
// ("the release JSON was refused: JSON nested deeper than 64 levels"): "missing field `version`",
// "duplicate field `x`", "invalid value for `pub_date`: ...", "the `url`
// field was not set on the updater response", "the `signature` field was not
// set on the updater response", the version parser's message, ...
std::optional<Result<Release>> parse_release(std::string_view body);

// "windows-x86_64-nsis" (when the build names a package kind), then
// "windows-x86_64".
std::vector<std::string> platform_keys(const Target& target);

// The package for the first key that `platforms` has, or the top-level one.
Result<PackageRef> choose_package(const Release& release, const std::vector<std::string>& keys);

}  // namespace tamo::update
