// The toolbar search field: edits leave it whole and at once, outside text never echoes back, and focus
// is taken only for a new token while the field is shown.
#include <QAction>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "MainWindow/ToolbarSearchField.h"

using namespace quillmoor::appkit;

namespace {

ToolbarSearchField *makeField(QWidget &window, int64_t token = 7) {
    auto *field = new ToolbarSearchField(QStringLiteral("Search here"), QStringLiteral("qlm.toolbar.search"), token,
                                         &window);
    window.resize(600, 60);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return field;
}

// The field beside another widget that can take the keyboard, in the active window.
struct ToolbarSearchFieldFocusTest : ::testing::Test {
    void SetUp() override {
        other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        field = makeField(window, 7);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    QWidget *other = nullptr;
    ToolbarSearchField *field = nullptr;
};

}  // namespace

TEST(ToolbarSearchFieldTest, EveryKeystrokeReportsTheWholeText) {
    QWidget window;
    ToolbarSearchField *field = makeField(window);
    QSignalSpy edits(field, &ToolbarSearchField::textChangedByUser);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("ssh"));
    ASSERT_EQ(edits.size(), 3);
    EXPECT_EQ(edits.at(0).at(0).toString(), QStringLiteral("s"));
    EXPECT_EQ(edits.at(1).at(0).toString(), QStringLiteral("ss"));
    EXPECT_EQ(edits.at(2).at(0).toString(), QStringLiteral("ssh"));

    // The clear button reports the empty text like any other edit.
    QAction *clearAction = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(clearAction, nullptr);
    QToolButton *clearButton = nullptr;
    for (QToolButton *button : field->findChildren<QToolButton *>()) {
        if (button->defaultAction() == clearAction) {
            clearButton = button;
        }
    }
    ASSERT_NE(clearButton, nullptr);
    QTest::mouseClick(clearButton, Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    ASSERT_EQ(edits.size(), 4);
    EXPECT_EQ(edits.at(3).at(0).toString(), QString());
}

TEST(ToolbarSearchFieldTest, OutsideTextNeverEchoesNorDisturbsTheEditor) {
    QWidget window;
    ToolbarSearchField *field = makeField(window);
    QSignalSpy edits(field, &ToolbarSearchField::textChangedByUser);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("pid:4"));
    field->setCursorPosition(2);
    // The owner hands back the text just typed: the field is left as it is, cursor included.
    field->showText(QStringLiteral("pid:4"));
    EXPECT_EQ(field->cursorPosition(), 2);
    // A different text (a saved filter was chosen) replaces it without being reported as an edit.
    const qsizetype before = edits.size();
    field->showText(QStringLiteral("path:/usr"));
    EXPECT_EQ(field->text(), QStringLiteral("path:/usr"));
    EXPECT_EQ(edits.size(), before);
}

TEST_F(ToolbarSearchFieldFocusTest, OnlyANewTokenTakesTheFocus) {
    other->setFocus();
    // The token present at creation was handled; repeating it does nothing.
    field->setFocusRequestToken(7);
    EXPECT_FALSE(field->hasFocus());
    field->setFocusRequestToken(8);
    EXPECT_TRUE(field->hasFocus());
    other->setFocus();
    field->setFocusRequestToken(8);
    EXPECT_FALSE(field->hasFocus());

    // A token that changes while the field is hidden is recorded and later does nothing.
    window.hide();
    field->setFocusRequestToken(9);
    EXPECT_EQ(field->lastFocusToken(), 9);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    field->setFocusRequestToken(9);
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(ToolbarSearchFieldFocusTest, ARequestWhileTheUserTypesHereKeepsTheTextAndTheCursor) {
    // Asked for from elsewhere, the field takes the keyboard with its text selected, so typing replaces it.
    field->showText(QStringLiteral("old"));
    other->setFocus();
    field->setFocusRequestToken(8);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("old"));

    // The user types; a request that arrives meanwhile selects nothing, so the next key adds to the text.
    field->showText(QString());
    QTest::keyClicks(field, QStringLiteral("xv"));
    ASSERT_EQ(field->text(), QStringLiteral("xv"));
    field->setFocusRequestToken(9);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(field->hasSelectedText());
    QTest::keyClicks(field, QStringLiteral("fb"));
    EXPECT_EQ(field->text(), QStringLiteral("xvfb"));

    // The keyboard taken elsewhere meanwhile (the tree, as its first rows come), a request that brings no text
    // gives it back with the cursor after the text, where a request with text of its own selects it.
    other->setFocus();
    field->setFocusRequestToken(10, true);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), field->text().size());
    QTest::keyClicks(field, QStringLiteral(" x"));
    EXPECT_EQ(field->text(), QStringLiteral("xvfb x"));
    other->setFocus();
    field->setFocusRequestToken(11);
    EXPECT_EQ(field->selectedText(), QStringLiteral("xvfb x"));
}

TEST(ToolbarSearchFieldTest, IdentityAndWidthBounds) {
    QWidget window;
    ToolbarSearchField *field = makeField(window);
    EXPECT_EQ(field->objectName(), QStringLiteral("qlm.toolbar.search"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search here"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Search here"));
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    // The widths do not follow the font size.
    QFont large = field->font();
    large.setPointSizeF(large.pointSizeF() * 3);
    field->setFont(large);
    EXPECT_EQ(field->sizeHint().width(), 420);
    EXPECT_EQ(field->minimumWidth(), 320);
    EXPECT_EQ(field->maximumWidth(), 520);
    EXPECT_GE(field->sizeHint().height(), 22);
}
