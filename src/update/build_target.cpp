// The platform names of the running build. CMake passes them in as
// TAMO_UPDATE_OS, TAMO_UPDATE_ARCH and TAMO_UPDATE_BUNDLE (empty: no kind).
#include <string_view>

#include "update/updater.hpp"

namespace tamo::update {

Target build_target() {
    Target target{TAMO_UPDATE_OS, TAMO_UPDATE_ARCH, std::nullopt};
    constexpr std::string_view bundle = TAMO_UPDATE_BUNDLE;
    if (!bundle.empty()) target.bundle = std::string(bundle);
    return target;
}

}  // namespace tamo::update
