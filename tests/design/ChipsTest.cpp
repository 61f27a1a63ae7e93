// What each chip shows, its fixed height, and the subtree-focus chip's hit area.
#include "Chips/ChipView.h"
#include "Chips/SubtreeFocusChip.h"
#include "Localization/TextLookup.h"

#include <QMouseEvent>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quillmoor::design;

namespace {
// Checks the texts, symbols and shapes that ChipContents produces, then the size and mouse
// handling of real chip widgets. The content tests compare plain values and need no widget. The
// widget tests resize a chip first, because it is never put in a layout, and then grab its image
// or send it clicks. The table here has no entries, so the cases that use it expect the source
// texts.
const TextTable kUntranslated;

void click(QWidget &widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // On release the left button is the one that changed but is no longer held, hence NoButton for
    // the pressed set.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers synchronously, so the chip's handler has run by the time click returns
    // and the caller can check its counter at once.
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
}
} // namespace

TEST(ChipContentsTest, SymbolAndTextPerChip) {
    struct Case {
        ChipContent content;
        QString symbol;
        QString text;
        QString trailing;
        ChipContent::Shape shape;
    };
    const Case cases[] = {
        {ChipContents::frozen(3, kUntranslated), "snowflake", "frozen · 3 pending", "",
         ChipContent::Shape::roundedRect},
        {ChipContents::frozen(0, kUntranslated), "snowflake", "frozen · 0 pending", "",
         ChipContent::Shape::roundedRect},
        {ChipContents::snapshot("Before deploy", 2, 1, kUntranslated), "clock.arrow.circlepath",
         QStringLiteral("Before deploy · +2 · \u22121"), "", ChipContent::Shape::roundedRect},
        {ChipContents::subtreeFocus("kernel_task"), "arrow.down.right.and.arrow.up.left", "kernel_task",
         "xmark.circle.fill", ChipContent::Shape::roundedRect},
        {ChipContents::reorderHold(kUntranslated), "pause.fill", "Live order paused", "", ChipContent::Shape::capsule},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.content.leadingSymbol, c.symbol);
        EXPECT_EQ(c.content.text, c.text);
        EXPECT_EQ(c.content.trailingSymbol, c.trailing);
        EXPECT_EQ(c.content.shape, c.shape);
    }
}

TEST(ChipContentsTest, TranslationsComeFromTheGivenTable) {
    // The key is the whole source format with its placeholder. The number goes in after the
    // lookup, so 5 gives "eingefroren · 5 offen".
    const TextTable german = TextTable::fromJson(R"({"frozen · %lld pending": "eingefroren · %lld offen"})");
    EXPECT_EQ(ChipContents::frozen(5, german).text, QStringLiteral("eingefroren · 5 offen"));
}

TEST(ChipViewTest, LongSnapshotNameStaysOneLineAt18) {
    SnapshotChip chip(QString(200, QLatin1Char('x')), 2, 1, Qt::blue, Qt::white, Qt::blue);
    EXPECT_EQ(chip.sizeHint().height(), 18);
    // The smaller minimum is what lets a layout squeeze a chip with a long name.
    EXPECT_LT(chip.minimumSizeHint().width(), chip.sizeHint().width());
    chip.resize(120, 18);
    const QImage image = chip.grab().toImage();
    EXPECT_EQ(image.height(), 18);
}

TEST(SubtreeFocusChipTest, ClickInsideRoundedShapeRunsExitOnce) {
    int exits = 0;
    SubtreeFocusChip chip("kernel_task", "Exit subtree focus", Qt::black, Qt::white, Qt::blue, Qt::gray,
                          [&exits] { ++exits; });
    chip.resize(chip.sizeHint());
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Exit subtree focus"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("kernel_task"));

    click(chip, QPoint(2, chip.height() / 2)); // leading padding
    EXPECT_EQ(exits, 1);
    click(chip, QPoint(chip.width() - 3, chip.height() / 2)); // trailing padding
    EXPECT_EQ(exits, 2);
    // This point lies in the widget's rectangle but outside its rounded outline. The event still
    // reaches the chip, so the chip itself has to reject it, and the count stays at 2.
    click(chip, QPoint(0, 0)); // the rounded-off corner
    EXPECT_EQ(exits, 2);
}
