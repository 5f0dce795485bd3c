/*
 * Allowing downgrades swaps the ordering test for plain inequality, so older releases pass too.
 */
#include "update/version_rule.hpp"

namespace tamo::update {

bool is_update(const SemVer& current, const SemVer& release, bool allow_downgrades) {
    if (allow_downgrades) return !(release == current);
    return compare_with_build(release, current) > 0;
}

}  // namespace tamo::update
