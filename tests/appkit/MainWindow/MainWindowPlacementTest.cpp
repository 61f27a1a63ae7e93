// Where the main window opens: its frame always inside the screen's available area, centred on it, on a
// small screen, a scaled one (Qt's logical pixels: a 1920 × 1080 screen at scale 2 is 960 × 540) and a
// second screen alike.
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeMainWindowSession.h"
#include "MainWindow/MainWindow.h"
#include "MainWindow/MainWindowLayoutRules.h"
#include "MainWindow/WindowPlacement.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;

namespace {

TEST(MainWindowPlacementTest, TheFirstFrameFitsTheAvailableAreaAndIsCentred) {
    const struct Case {
        const char *name;
        QRect screen;  // in physical pixels
        int scale;
        int panelHeight;  // a panel along the top, in logical pixels
        QMargins frame;
        QSize expectedSize;
        QSize expectedMinimum;
    } cases[] = {
        {"full HD", QRect(0, 0, 1920, 1080), 1, 27, QMargins(1, 22, 1, 1), QSize(1200, 720), QSize(880, 540)},
        {"full HD at scale 2", QRect(0, 0, 1920, 1080), 2, 27, QMargins(1, 22, 1, 1), QSize(958, 490), QSize(880, 490)},
        {"laptop with a panel", QRect(0, 0, 1366, 768), 1, 27, QMargins(1, 22, 1, 1), QSize(1200, 718), QSize(880, 540)},
        {"a first start without decorations yet", QRect(0, 0, 1280, 720), 1, 0, QMargins(), QSize(1200, 720),
         QSize(880, 540)},
        {"small screen at scale 2", QRect(0, 0, 1280, 1024), 2, 0, QMargins(4, 30, 4, 4), QSize(632, 478),
         QSize(632, 478)},
        {"second screen to the right", QRect(1920, 0, 2560, 1440), 1, 0, QMargins(1, 22, 1, 1), QSize(1200, 720),
         QSize(880, 540)},
    };
    for (const Case &c : cases) {
        const QRect logical(c.screen.topLeft() / c.scale, c.screen.size() / c.scale);
        const QRect available = logical.adjusted(0, c.panelHeight, 0, 0);
        const WindowPlacement::Placement p = WindowPlacement::place(
            available, c.frame, MainWindowLayoutRules::defaultSize, MainWindowLayoutRules::minimumSize, 0);
        const QRect outer = p.geometry.marginsAdded(c.frame);
        EXPECT_EQ(p.geometry.size(), c.expectedSize) << c.name;
        EXPECT_EQ(p.minimum, c.expectedMinimum) << c.name;
        EXPECT_TRUE(available.contains(outer)) << c.name;
        EXPECT_LE(std::abs(outer.center().x() - available.center().x()), 1) << c.name;
        EXPECT_LE(std::abs(outer.center().y() - available.center().y()), 1) << c.name;
    }
}

// The test screen (800 × 600) is smaller than the default window: placed, the window fits it, centred.
TEST(MainWindowPlacementTest, ThePlacedWindowFitsItsScreen) {
    FakeMainWindowSession session;
    MainWindow window(session, {});
    window.placeOnScreen();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    ASSERT_LT(available.width(), MainWindowLayoutRules::defaultSize.width());
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
    // Centred but for the room kept for decorations that this screen does not draw.
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - available.center().x()), 8);
    EXPECT_LE(window.minimumWidth(), available.width());
    EXPECT_LE(window.minimumHeight(), available.height());
}

// Move & Resize's frames for a window with a large minimum: kept at that minimum and moved back onto the
// available area from the edge the minimum pushed them past.
TEST(MainWindowPlacementTest, AFrameLargerThanAskedIsMovedBackInside) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize minimum(882, 562);  // 880 × 540 with its decorations
    const struct Case {
        const char *name;
        QRect asked;
        QRect expected;
    } cases[] = {
        {"bottom right quarter", QRect(800, 500, 800, 500), QRect(718, 438, 882, 562)},
        {"top left quarter", QRect(0, 0, 800, 500), QRect(0, 0, 882, 562)},
        {"right half", QRect(800, 0, 800, 1000), QRect(718, 0, 882, 1000)},
        {"larger than the area", QRect(-50, -50, 2000, 1200), screen},
        {"already fits", QRect(100, 100, 1000, 700), QRect(100, 100, 1000, 700)},
    };
    for (const Case &c : cases) {
        const QRect frame = WindowPlacement::keepInside(c.asked, minimum.boundedTo(screen.size()), screen);
        EXPECT_EQ(frame, c.expected) << c.name;
        EXPECT_TRUE(screen.contains(frame)) << c.name;
    }
    // A second screen to the right: the area's own edges count.
    const QRect second(1600, 0, 1280, 800);
    EXPECT_EQ(WindowPlacement::keepInside(QRect(2240, 400, 640, 400), minimum, second), QRect(1998, 238, 882, 562));
}

// A sheet centred over its window: whole on the available area with room for its decorations (before the
// window manager framed it, and after), no larger than the area holds, centred where there is room.
TEST(MainWindowPlacementTest, ASheetIsCentredOverItsWindowInsideTheAvailableArea) {
    const QSize sheet(560, 480);
    const QMargins none;
    const QMargins titled(1, 12, 1, 1);  // a window manager's frame at scale 2, in logical pixels
    const struct Case {
        const char *name;
        QRect over;  // the window's frame
        QMargins framed;
        QRect available;
        QRect expected;  // the sheet's own area
    } cases[] = {
        {"room around", QRect(100, 100, 1000, 700), none, QRect(0, 0, 1600, 1000), QRect(320, 210, 560, 480)},
        {"the first window at scale 2, not yet framed", QRect(0, 0, 800, 480), none, QRect(0, 0, 800, 500),
         QRect(120, 12, 560, 480)},
        {"the first window at scale 2, framed", QRect(0, 0, 800, 480), titled, QRect(0, 0, 800, 500),
         QRect(120, 12, 560, 480)},
        {"a panel leaves 473 px", QRect(0, 27, 800, 473), none, QRect(0, 27, 800, 473), QRect(120, 39, 560, 460)},
        {"a window past the left edge of a second screen", QRect(1500, 100, 600, 500), titled,
         QRect(1600, 0, 1280, 800), QRect(1601, 115, 560, 480)},
    };
    for (const Case &c : cases) {
        const QRect area = WindowPlacement::centredOver(c.over, sheet, c.framed, titled, c.available);
        EXPECT_EQ(area, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(area.marginsAdded(titled))) << c.name;
    }
}

}  // namespace
