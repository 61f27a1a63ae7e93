// Where snapshot windows open: always inside the screen's available area, decorations included.
#include <gtest/gtest.h>

#include "SnapshotWindow/SnapshotWindow.h"
#include "MainWindow/WindowPlacement.h"

namespace quillmoor::appkit::testing {
namespace {

using WindowPlacement::kCascadeStep;
using WindowPlacement::place;

TEST(SnapshotWindowPlacement, EveryWindowStaysInsideTheAvailableArea) {
    // QMargins runs left, top, right, bottom, so the decorations add 8 to the width and 34 to the
    // height.
    const QMargins frame(4, 30, 4, 4);
    const struct Case {
        const char *name;
        QRect available;
        int alreadyOpen;
        // The expected size is without decorations. On the 688-high screen 688 - 34 leaves 654,
        // under the default 680 but above the minimum 520. At 800 by 480 even the minimum does not
        // fit, so size and minimum both drop to 792 by 446.
        QSize expectedSize;
        QSize expectedMinimum;
    } cases[] = {
        {"roomy screen", QRect(0, 0, 1600, 1000), 0, QSize(980, 680), QSize(820, 520)},
        {"panel at the top, a laptop screen", QRect(0, 27, 1366, 741), 0, QSize(980, 680), QSize(820, 520)},
        {"short screen: the height gives way", QRect(0, 32, 1280, 688), 3, QSize(980, 654), QSize(820, 520)},
        {"screen smaller than the minimum", QRect(0, 0, 800, 480), 1, QSize(792, 446), QSize(792, 446)},
        {"second screen to the right", QRect(1920, 0, 1280, 1024), 2, QSize(980, 680), QSize(820, 520)},
        {"many windows open", QRect(0, 0, 1600, 1000), 40, QSize(980, 680), QSize(820, 520)},
    };
    for (const Case &c : cases) {
        const WindowPlacement::Placement p =
            place(c.available, frame, SnapshotWindow::kDefaultSize, SnapshotWindow::kMinimumSize, c.alreadyOpen);
        EXPECT_EQ(p.geometry.size(), c.expectedSize) << c.name;
        EXPECT_EQ(p.minimum, c.expectedMinimum) << c.name;
        // Adding the frame back gives the outer rectangle, which is what has to fit; the bare
        // geometry could fit with its title bar off the screen.
        EXPECT_TRUE(c.available.contains(p.geometry.marginsAdded(frame))) << c.name;
    }
}

TEST(SnapshotWindowPlacement, FurtherWindowsStepDownAndRightThenStartOver) {
    const QRect available(0, 0, 1600, 1000);
    const QMargins frame(4, 30, 4, 4);
    const auto at = [&](int open) {
        return place(available, frame, SnapshotWindow::kDefaultSize, SnapshotWindow::kMinimumSize, open).geometry;
    };
    const QRect first = at(0);
    EXPECT_EQ(first.marginsAdded(frame).center().x(), available.center().x());
    EXPECT_EQ(at(1).topLeft(), first.topLeft() + QPoint(kCascadeStep, kCascadeStep));
    EXPECT_EQ(at(2).topLeft(), first.topLeft() + QPoint(2 * kCascadeStep, 2 * kCascadeStep));
    // Counting starts at 1 because position 0 is the first one itself. The limit of 100 ends the
    // test if the cascade does not come back to the start.
    int wrapsAt = 1;
    while (at(wrapsAt).topLeft() != first.topLeft()) {
        EXPECT_TRUE(available.contains(at(wrapsAt).marginsAdded(frame))) << wrapsAt;
        ++wrapsAt;
        ASSERT_LT(wrapsAt, 100);
    }
    // A step of zero would pass the two offset checks above; it fails here, as the loop would stop
    // at 1.
    EXPECT_GT(wrapsAt, 2);
}

}  // namespace
}  // namespace quillmoor::appkit::testing
