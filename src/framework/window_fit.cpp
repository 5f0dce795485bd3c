/*
 * Turns a work area in device pixels into a limit in logical pixels and cuts the wanted sizes to
 * it.
 */
#include "framework/window_fit.hpp"

#include <algorithm>
#include <cmath>

namespace tamo::fw {
namespace {

int usable(int area, int frame, double scale) {
    const double logical = std::floor(static_cast<double>(area - frame) / scale);
    return logical < 1.0 ? 1 : static_cast<int>(logical);
}

// Zero or less passes through uncut, so a minimum of 0 still means none.
int cut(int wanted, int limit) {
    return wanted <= 0 ? wanted : std::min(wanted, limit);
}

}  // namespace

WindowSize usable_client(const WorkArea& work) {
    // A monitor that reports no scale is taken as unscaled.
    const double scale = work.scale > 0 && std::isfinite(work.scale) ? work.scale : 1.0;
    // An unreported 1920x1080 area at scale 1.5 without a frame reserves 96 by 144 device pixels,
    // which leaves 1216 by 624 logical ones.
    WindowSize around = work.frame;
    if (!work.reported) {
        around.width = std::max(around.width, static_cast<int>(std::ceil(kUnreportedReserve.width * scale)));
        around.height =
            std::max(around.height, static_cast<int>(std::ceil(kUnreportedReserve.height * scale)));
    }
    return WindowSize{usable(work.area.width, around.width, scale),
                      usable(work.area.height, around.height, scale)};
}

WindowFit fit_window(WindowSize size, WindowSize min, const WorkArea& work) {
    const WindowSize limit = usable_client(work);
    WindowFit fit;
    fit.min = WindowSize{cut(min.width, limit.width), cut(min.height, limit.height)};
    // The minimum is cut first, then the size is raised to it: size 400, minimum 500 and limit 450
    // give 450 for both.
    fit.size = WindowSize{std::max(cut(size.width, limit.width), fit.min.width),
                          std::max(cut(size.height, limit.height), fit.min.height)};
    return fit;
}

int centred(int origin, int extent, int outer) {
    return origin + std::max(0, (extent - outer) / 2);
}

}  // namespace tamo::fw
