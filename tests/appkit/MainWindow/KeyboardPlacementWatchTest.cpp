// What counts as the user putting the keyboard somewhere in a window: a key or a button pressed in it, or in a
// menu opened over it; not input to another window, and not an event the program sends itself.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "MainWindow/KeyboardPlacementWatch.h"

using namespace quillmoor::appkit;

namespace {

TEST(KeyboardPlacementWatch, CountsWhatTheUserPressesInTheWindowAndTheMenusOverIt) {
    QWidget window;
    auto *field = new QLineEdit(&window);
    window.show();
    QWidget other;
    auto *otherField = new QLineEdit(&other);
    other.show();
    int placed = 0;
    auto *watch = new KeyboardPlacementWatch(window, [&] { ++placed; }, &window);

    struct Case {
        const char *label;
        std::function<void()> input;
        bool counts;
    };
    QMenu menu(field);
    QMenu submenu(&menu);
    const Case cases[] = {
        {"a key in the window", [&] { QTest::keyClick(field, Qt::Key_A); }, true},
        {"a click in the window", [&] { QTest::mouseClick(field, Qt::LeftButton); }, true},
        {"a key in a menu opened over it", [&] { QTest::keyClick(&menu, Qt::Key_Down); }, true},
        {"a key in that menu's submenu", [&] { QTest::keyClick(&submenu, Qt::Key_Down); }, true},
        {"a key in another window", [&] { QTest::keyClick(otherField, Qt::Key_A); }, false},
        {"a key the program sends itself",
         [&] {
             QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QApplication::sendEvent(field, &press);
         },
         false},
        {"a key released", [&] { QTest::keyRelease(field, Qt::Key_A); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        placed = 0;
        c.input();
        EXPECT_EQ(placed > 0, c.counts);
    }

    // The watch ends with its owner.
    delete watch;
    placed = 0;
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_EQ(placed, 0);
}

}  // namespace
