// The window's sizes against the monitor it opens on: the definition's
// 1280 × 820 and minimum 360 × 600 as wishes, cut to the work area.
#include <gtest/gtest.h>

#include "framework/window_fit.hpp"

namespace tamo::fw {
namespace {

constexpr WindowSize kSize{1280, 820};
constexpr WindowSize kMin{360, 600};

TEST(WindowFit, SizesCutToTheWorkAreaAtItsScale) {
    struct Case {
        const char* name;
        WorkArea work;
        WindowFit expected;
    };
    const Case cases[] = {
        {"a large monitor keeps both", {{1920, 1040}, 1.0, {}}, {kSize, kMin}},
        {"a monitor as large as the window keeps both", {{1280, 820}, 1.0, {}}, {kSize, kMin}},
        {"1280 x 800 with a panel: the height is cut", {{1280, 760}, 1.0, {}}, {{1280, 760}, kMin}},
        {"the frame counts", {{1280, 820}, 1.0, {16, 39}}, {{1264, 781}, kMin}},
        {"scale 2 on an 800-pixel screen: even the minimum is cut",
         {{2560, 800}, 2.0, {}},
         {{1280, 400}, {360, 400}}},
        {"1080p at 200 %", {{1920, 1032}, 2.0, {}}, {{960, 516}, {360, 516}}},
        {"scale 1.5, device frame", {{1920, 1032}, 1.5, {24, 51}}, {{1264, 654}, kMin}},
        {"1024 x 600 with a title bar", {{1024, 600}, 1.0, {2, 25}}, {{1022, 575}, {360, 575}}},
        {"a narrow portrait screen cuts the width too", {{300, 1000}, 1.0, {}}, {{300, 820}, {300, 600}}},
        {"no usable area still leaves one pixel", {{10, 10}, 1.0, {20, 40}}, {{1, 1}, {1, 1}}},
        {"an unknown scale counts as 1", {{1024, 700}, 0.0, {}}, {{1024, 700}, kMin}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_window(kSize, kMin, c.work), c.expected) << c.name;
    }
}

// Wayland: the "work area" is the whole monitor and nothing tells the title
// bar or the panels; room for them is kept, so the bottom of the page (the
// compose field) stays on screen. The cases are logical monitor sizes, as a
// compositor gives them, at the integer scale GTK 3 uses.
TEST(WindowFit, AnUnreportedWorkAreaKeepsRoomForTheTitleBarAndThePanels) {
    struct Case {
        const char* name;
        WorkArea work;
        WindowFit expected;
    };
    const Case cases[] = {
        {"1366 x 768 at 125 %: 1092 x 614 logical at scale 2",
         {{2184, 1228}, 2.0, {}, false},
         {{1028, 518}, {360, 518}}},
        {"1092 x 614 at scale 1", {{1092, 614}, 1.0, {}, false}, {{1028, 518}, {360, 518}}},
        {"1366 x 768", {{1366, 768}, 1.0, {}, false}, {{1280, 672}, kMin}},
        {"1920 x 1080 keeps both", {{1920, 1080}, 1.0, {}, false}, {kSize, kMin}},
        // Where GNOME's minimum stopped fitting: 600 + header bar + top bar.
        {"a 670-pixel-high monitor", {{1280, 670}, 1.0, {}, false}, {{1216, 574}, {360, 574}}},
        {"a 696-pixel-high monitor keeps the minimum", {{1280, 696}, 1.0, {}, false}, {{1216, 600}, kMin}},
        {"a known frame within the reserve counts once",
         {{1092, 614}, 1.0, {2, 37}, false},
         {{1028, 518}, {360, 518}}},
        {"a frame larger than the reserve counts whole",
         {{1092, 614}, 1.0, {80, 120}, false},
         {{1012, 494}, {360, 494}}},
        {"a reported area equal to the monitor keeps no reserve",
         {{1092, 614}, 1.0, {}, true},
         {{1092, 614}, {360, 600}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_window(kSize, kMin, c.work), c.expected) << c.name;
    }
}

TEST(WindowFit, NoMinimumStaysNoneAndTheSizeNeverFallsBelowTheMinimum) {
    const WorkArea small{{1000, 500}, 1.0, {}};
    EXPECT_EQ(fit_window({800, 600}, {0, 0}, small), (WindowFit{{800, 500}, {0, 0}}));
    // A definition whose size is below its minimum gets the minimum.
    EXPECT_EQ(fit_window({200, 200}, {360, 400}, small), (WindowFit{{360, 400}, {360, 400}}));
}

TEST(WindowFit, CentredNeverStartsBeforeTheArea) {
    EXPECT_EQ(centred(0, 1920, 1280), 320);
    EXPECT_EQ(centred(100, 800, 800), 100);
    EXPECT_EQ(centred(100, 800, 900), 100);
    EXPECT_EQ(centred(-1920, 1920, 1000), -1460);
}

}  // namespace
}  // namespace tamo::fw
