#pragma once
// Whether a release counts as an update of the running version.
#include "base/semver.hpp"

namespace tamo::update {

// Strictly greater under semantic-version precedence, build metadata as the
// last tie-break; with `allow_downgrades`, any difference at all.
bool is_update(const SemVer& current, const SemVer& release, bool allow_downgrades);

}  // namespace tamo::update
