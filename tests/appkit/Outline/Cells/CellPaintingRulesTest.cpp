// Geometry and colour rules of the row chrome, the tree colours, the sparkline and the name cell's layout.
#include <gtest/gtest.h>

#include "Outline/Cells/ActivityGutter.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/Cells/QlmTreeColors.h"
#include "Outline/Cells/RowChrome.h"

namespace quillmoor::appkit {
namespace {

using core::RowPresentationState;

// setColor without a group fills the active, inactive and disabled groups alike, so a later lookup
// of the active highlight finds the colour set here.
QPalette paletteWith(QColor window, QColor text) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Highlight, QColor(10, 100, 214));
    return p;
}
// The two palettes swap a light window with dark text for the reverse. Functions that take no
// appearance flag have only the palette to tell the two apart.
const QPalette kLight = paletteWith(QColor(245, 245, 247), QColor(29, 29, 31));
const QPalette kDark = paletteWith(QColor(30, 30, 32), QColor(242, 242, 244));

TEST(QlmTreeColorsTest, FallbacksByAppearanceAndName) {
    struct Case {
        const char *name;
        bool dark;
        QColor expected;
    };
    // The same name appears with both appearances where the table holds two values. The fourth
    // number of a colour is its alpha out of 255, so the tints are compared together with their
    // transparency.
    const Case cases[] = {
        {"qlm.status.stopped", false, QColor(184, 134, 42)},
        {"qlm.status.stopped", true, QColor(226, 176, 72)},
        {"qlm.delta.spawned.bg", false, QColor(47, 143, 78, 20)},
        {"qlm.delta.spawned.bg", true, QColor(91, 203, 122, 31)},
        {"qlm.surface.scrim.frozen", true, QColor(255, 255, 255, 10)},
    };
    for (const Case &c : cases) {
        const QPalette &palette = c.dark ? kDark : kLight;
        // The flag and the palette are switched together, as they would be in a real appearance.
        // The empty third argument means that no bundle colour exists, which forces the fallback.
        EXPECT_EQ(QlmTreeColors::resolve(QString::fromLatin1(c.name), c.dark, std::nullopt, palette), c.expected) << c.name;
    }
    // A name in neither table reads as secondary text; a bundle colour wins over the table.
    EXPECT_EQ(QlmTreeColors::resolve(QStringLiteral("qlm.status.unknown"), false, std::nullopt, kLight),
              QlmTreeColors::secondaryLabel(kLight));
    EXPECT_EQ(QlmTreeColors::resolve(QStringLiteral("qlm.status.stopped"), false, QColor(1, 2, 3), kLight), QColor(1, 2, 3));
}

TEST(QlmTreeColorsTest, OnlyStoppedAndZombieHaveStatusColours) {
    for (auto status : {core::ProcessStatus::running, core::ProcessStatus::sleeping, core::ProcessStatus::unknown}) {
        EXPECT_EQ(QlmTreeColors::status(status, kLight), QlmTreeColors::secondaryLabel(kLight));
    }
    EXPECT_NE(QlmTreeColors::status(core::ProcessStatus::stopped, kLight), QlmTreeColors::secondaryLabel(kLight));
    EXPECT_NE(QlmTreeColors::status(core::ProcessStatus::zombie, kDark), QlmTreeColors::secondaryLabel(kDark));
    // status() receives no dark flag, so the difference between these two colours has to come from
    // the palette.
    EXPECT_NE(QlmTreeColors::status(core::ProcessStatus::stopped, kLight),
              QlmTreeColors::status(core::ProcessStatus::stopped, kDark));
}

TEST(RowChromeTest, FillsByPresentationSelectionStripeAndHover) {
    struct Case {
        const char *label;
        // Fields left out of a case keep their defaults, and the first case shows that a default
        // row paints nothing.
        RowChromeState state;
        int width;
        std::vector<int> fillWidths;  // one entry per fill, in painting order
    };
    const QColor spawnedTint = QlmTreeColors::named(QStringLiteral("qlm.delta.spawned.bg"), kLight);
    // An odd stripe index is filled and an even one is not: 3 gives one fill, 4 gives none.
    // Selection replaces both stripe and hover, so three set flags still give a single fill. The
    // spawn tint covers 60 of 300 pixels but all of a 40 pixel row, so it never runs past the
    // row's edge.
    const std::vector<Case> cases = {
        {"plain even row", {}, 300, {}},
        {"odd striped row", {.zebraStriping = true, .zebraStripeIndex = 3}, 300, {300}},
        {"even striped row", {.zebraStriping = true, .zebraStripeIndex = 4}, 300, {}},
        {"hovered odd striped row: stripe then hover",
         {.isHovered = true, .zebraStriping = true, .zebraStripeIndex = 1}, 300, {300, 300}},
        {"hover suppressed while the outline has focus",
         {.isHovered = true, .suppressHoverWhenKeyboardFocused = true}, 300, {}},
        {"selected live row: selection only",
         {.selected = true, .isHovered = true, .zebraStriping = true, .zebraStripeIndex = 1}, 300, {300}},
        {"pending spawn, wide", {.presentationState = RowPresentationState::pendingSpawned, .isHovered = true,
                                 .zebraStriping = true, .zebraStripeIndex = 1}, 300, {60}},
        {"pending spawn, narrow", {.presentationState = RowPresentationState::pendingSpawned}, 40, {40}},
        {"stale dead, never striped or hovered", {.presentationState = RowPresentationState::staleDead, .isHovered = true,
                                                  .zebraStriping = true, .zebraStripeIndex = 1}, 300, {}},
        {"snapshot ended", {.presentationState = RowPresentationState::snapshotEnded, .isHovered = true}, 300, {}},
    };
    for (const Case &c : cases) {
        const auto fills = RowChrome::fills(c.state, QRect(0, 0, c.width, 24), kLight);
        std::vector<int> widths;
        for (const RowFill &f : fills) widths.push_back(f.rect.width());
        EXPECT_EQ(widths, c.fillWidths) << c.label;
        if (c.state.presentationState == RowPresentationState::pendingSpawned) {
            // back() on an empty vector is undefined, so the test must stop here if the tint is
            // missing.
            ASSERT_FALSE(fills.empty());
            EXPECT_EQ(fills.back().color, spawnedTint) << c.label;
        }
    }
    const auto striped = RowChrome::fills({.isHovered = true, .zebraStriping = true, .zebraStripeIndex = 1},
                                          QRect(0, 0, 10, 10), kLight);
    // Fills come in painting order, so index 0 is the stripe and index 1 the hover drawn over it.
    // The tolerance of 0.01 allows for rounding of the alpha and is still smaller than the gap of
    // 0.03 between the two, so a swap would be noticed.
    EXPECT_NEAR(striped[0].color.alphaF(), 0.05, 0.01);
    EXPECT_NEAR(striped[1].color.alphaF(), 0.08, 0.01);
    // The keyboard-focused selection is the palette's highlight; without focus it is quieter.
    EXPECT_EQ(RowChrome::fills({.selected = true, .isKeyboardFocusedRow = true}, QRect(0, 0, 10, 10), kLight)[0].color,
              kLight.color(QPalette::Active, QPalette::Highlight));
    EXPECT_NE(RowChrome::fills({.selected = true}, QRect(0, 0, 10, 10), kLight)[0].color,
              kLight.color(QPalette::Active, QPalette::Highlight));
}

TEST(ActivityGutterTest, PointsSpanTheRectFromBottomToPeak) {
    const QRectF rect(10, 20, 28, 16);  // bottom edge at y = 36
    // A line needs two points, so neither an empty history nor a single sample gives any.
    EXPECT_TRUE(ActivityGutter::points({}, rect).isEmpty());
    EXPECT_TRUE(ActivityGutter::points({50}, rect).isEmpty());

    // Three samples split the width of 28 into steps of 14, giving x = 10, 24 and 38. Heights
    // scale to the peak of 100: the sample 50 rises half of 16 from the bottom, so y = 36 - 8 =
    // 28.
    const auto ramp = ActivityGutter::points({0, 50, 100}, rect);
    ASSERT_EQ(ramp.size(), 3);
    EXPECT_EQ(ramp[0], QPointF(10, 36));
    EXPECT_EQ(ramp[1], QPointF(24, 28));
    EXPECT_EQ(ramp[2], QPointF(38, 20));

    // With nothing but zeros the peak is 0, and the floor keeps the scaling from dividing by it.
    // The same floor sets the bound in the last check: 0.05 / 0.1 is half the height, so the line
    // rises no higher than y = 28.
    const auto idle = ActivityGutter::points({0, 0, 0, 0}, rect);
    for (const QPointF &p : idle) EXPECT_EQ(p.y(), 36);
    EXPECT_EQ(idle.back().x(), 38);

    // Below the 0.1 peak floor the line stays in the lower half.
    for (const QPointF &p : ActivityGutter::points({0.05, 0.01, 0.05}, rect)) EXPECT_GE(p.y(), 28);
}

TEST(NameCellLayoutTest, PartsKeepTheirPlaceWhateverIsShown) {
    // The cell starts at x = 100 and ends at 400, so the expected numbers are offsets added to
    // 100. A layout that forgot the cell's own origin would fail.
    const QRectF cell(100, 0, 300, 26);
    const NameCellLayout plain = NameCellLayout::compute(cell, 6, false, 0);
    EXPECT_EQ(plain.statusDot.left(), 102);
    EXPECT_EQ(plain.icon.left(), 126);  // 26 from the cell's edge
    EXPECT_EQ(plain.icon.size(), QSizeF(16, 16));
    EXPECT_EQ(plain.mark.left(), 112);
    EXPECT_EQ(plain.name.left(), 152);  // 52 without the gutter
    const NameCellLayout withGutter = NameCellLayout::compute(cell, 6, true, 0);
    EXPECT_EQ(withGutter.gutter.width(), 28);
    // The name moves right by exactly the gutter's width, 152 + 28 = 180.
    EXPECT_EQ(withGutter.name.left(), 180);  // 80 with it
    EXPECT_EQ(plain.restricted.right(), 396);
    const NameCellLayout counted = NameCellLayout::compute(cell, 6, false, 12);
    // The right side is laid out inwards from the edge: the restricted mark, a gap of 4, the
    // count, a gap of 6 and then the end of the name. A count therefore takes its room from the
    // name only, and the icon stays where it was.
    EXPECT_EQ(counted.count.right(), counted.restricted.left() - 4);
    EXPECT_EQ(counted.name.right(), counted.count.left() - 6);
    EXPECT_EQ(counted.icon, plain.icon);
    // A cell too narrow for a name gives it no width rather than a negative one.
    EXPECT_EQ(NameCellLayout::compute(QRectF(0, 0, 40, 26), 6, true, 20).name.width(), 0);
}

}  // namespace
}  // namespace quillmoor::appkit
