/*
 * Checks the rectangle arithmetic for placing and centring a window inside one fixed available
 * area.
 */
#include <gtest/gtest.h>

#include "Menu/WindowMenuActions.h"

namespace quillmoor::appkit {
namespace {

using Placement = WindowMenuActions::Placement;

// A 1440 x 875 available area starting 25 points below the top of the screen.
const QRectF kAvailable(0, 25, 1440, 875);

// The lower frames start at 25 + 875 / 2 = 462.5, so the halves meet without a gap. Dropping the
// area's top offset of 25 would fail every case.
TEST(WindowMenuActionsTest, PlacementsTileTheAvailableArea) {
    const struct {
        Placement placement;
        QRectF expected;
    } cases[] = {
        {Placement::leftHalf, {0, 25, 720, 875}},      {Placement::rightHalf, {720, 25, 720, 875}},
        {Placement::topHalf, {0, 25, 1440, 437.5}},    {Placement::bottomHalf, {0, 462.5, 1440, 437.5}},
        {Placement::topLeft, {0, 25, 720, 437.5}},     {Placement::topRight, {720, 25, 720, 437.5}},
        {Placement::bottomLeft, {0, 462.5, 720, 437.5}}, {Placement::bottomRight, {720, 462.5, 720, 437.5}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WindowMenuActions::frame(c.placement, kAvailable), c.expected) << static_cast<int>(c.placement);
    }
}

TEST(WindowMenuActionsTest, CenteringKeepsASmallerWindowsSizeAndShrinksALargerOne) {
    // Left is (1440 - 800) / 2 = 320 and top is 25 + (875 - 600) / 2 = 162.5.
    EXPECT_EQ(WindowMenuActions::centeredFrame({800, 600}, kAvailable), QRectF(320, 162.5, 800, 600));
    // Both sides are too large, so the result is the area itself.
    EXPECT_EQ(WindowMenuActions::centeredFrame({1600, 1000}, kAvailable), kAvailable);
}

}  // namespace
}  // namespace quillmoor::appkit
