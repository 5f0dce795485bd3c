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
// (device pixels per logical pixel). `reported`: whether the display server
// tells the work area at all. A Wayland compositor does not (there is no
// protocol for it): the "work area" is then the whole monitor, and before
// the window is mapped, or with a title bar drawn by the program itself, no
// frame is known either.
struct WorkArea {
    WindowSize area;
    double scale = 1.0;
    WindowSize frame{};
    bool reported = true;
};

// What an unreported work area keeps free around the window, in logical
// pixels: room for the title bar and the desktop's panels, whose sizes
// nobody tells. The common desktops take less: GNOME's top bar (32) and a
// GTK header bar (about 46) make 78 in height; Plasma's bottom panel (44)
// and its title bar (about 30) make 74; Ubuntu's dock is 64 wide at its
// smallest size, on the left. A frame that is known counts within it.
inline constexpr WindowSize kUnreportedReserve{64, 96};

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
