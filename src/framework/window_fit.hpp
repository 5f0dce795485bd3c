#pragma once
// A window's first size and minimum size against the screen it opens on.
// The definition's sizes are wishes: on a small screen, or a large display
// scale, they can be taller than the work area, and a window whose minimum
// does not fit keeps part of its page (the compose field at the bottom) out
// of reach for good. Both are cut to the work area, never below one pixel;
// a window cut this way fills the work area, centred.
namespace tamo::fw {

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The monitor's work area (without panels and docks) and the window frame
// around the client area, both in device pixels, and the monitor's scale
// (device pixels per logical pixel).
struct WorkArea {
    WindowSize area;
    double scale = 1.0;
    WindowSize frame{};
};

struct WindowFit {
    WindowSize size;  // client size, logical pixels
    WindowSize min;   // minimum client size, logical pixels; 0 = none
    friend bool operator==(const WindowFit&, const WindowFit&) = default;
};

// The largest client size (logical pixels) whose window fits `work`.
WindowSize usable_client(const WorkArea& work);

// `size` and `min` (logical client sizes) cut to what fits `work`; the size
// never falls below the minimum.
WindowFit fit_window(WindowSize size, WindowSize min, const WorkArea& work);

// Where a window of `outer` device pixels starts so that it is centred in a
// span of `extent` from `origin`; never before `origin`.
int centred(int origin, int extent, int outer);

}  // namespace tamo::fw
