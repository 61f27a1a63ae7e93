// The toolbar shows the store's and the session's current values and acts only through them.
#include <QComboBox>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

#include "../../core/support/PollFixtures.h"
#include "../../core/support/ProcessFixtures.h"
#include "Chips/ChipView.h"
#include "Chips/SubtreeFocusChip.h"
#include "FakeMainWindowSession.h"
#include "MainWindow/MainWindowToolbar.h"
#include "MainWindow/ToolbarSearchField.h"
#include "MainWindow/ToolbarStatus.h"
#include "Tokens/ColorTokens.h"

using namespace quillmoor::appkit;
using namespace quillmoor::appkit::testing;
using namespace quillmoor::core::testing;
using quillmoor::core::ProcessStore;

namespace {

// Checks the toolbar on a fake session without a main window around it. Values flow in when
// refresh() reads the store and the session, and out when a control writes the store or calls the
// session, which records the call by name. As no window passes changes on, tests call refresh()
// themselves after changing something. The first two tests skip the widgets and ask the functions
// that choose the chips. The shared tree is init with the children bash and cron, and vim below
// bash.
void fillTree(ProcessStore &store) {
    store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "bash"), row(20, 10, "vim"), row(30, 1, "cron")}));
}

}  // namespace

TEST(ToolbarStatusTest, SnapshotComparisonWinsOverPausedPollingWhichWinsOverFrozen) {
    using Kind = ToolbarStatusChip::Kind;
    // Browsing alone shows no snapshot chip; it takes comparison as well. Comparison without
    // browsing has no row, since it is only an argument of entering a snapshot.
    const struct Case {
        bool browse;
        bool compare;
        bool frozen;
        bool paused;
        Kind expected;
    } cases[] = {
        {false, false, false, false, Kind::none},     {false, false, true, false, Kind::frozen},
        {true, false, false, false, Kind::none},      {true, false, true, false, Kind::frozen},
        {true, true, true, false, Kind::snapshot},    {true, true, false, false, Kind::snapshot},
        {false, false, false, true, Kind::pollingPaused}, {false, false, true, true, Kind::pollingPaused},
        {true, true, false, true, Kind::snapshot},
    };
    for (const Case &c : cases) {
        ProcessStore store;
        fillTree(store);
        // Frozen before the snapshot is entered, so the rows with both check that browsing keeps
        // the frozen state.
        if (c.frozen) store.setFrozen(true);
        if (c.browse) store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(99, 1, "gone")}), c.compare);
        // Paused polling is passed in separately because the store does not hold it.
        const ToolbarStatusChip chip = toolbarStatusChip(store, c.paused);
        EXPECT_EQ(chip.kind, c.expected) << c.browse << c.compare << c.frozen << c.paused;
        if (chip.kind == Kind::snapshot) {
            // The name comes from the savedSnapshot() fixture. For the counts, the live tree has
            // pids 1, 10, 20 and 30 and the snapshot 1 and 99: init is in both and counts for
            // neither side.
            EXPECT_EQ(chip.snapshotName, QStringLiteral("before the update"));
            EXPECT_EQ(chip.spawnedCount, 3);  // bash, vim, cron started since the capture
            EXPECT_EQ(chip.endedCount, 1);    // gone ended
        }
    }
}

TEST(ToolbarStatusTest, FocusChipNeedsAFocusedRootWithAName) {
    ProcessStore store;
    store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, ""), row(20, 10, "vim")}));
    // No focus gives no value at all, which differs from the empty name below: the first means no
    // chip, the second a chip without text.
    EXPECT_EQ(subtreeFocusChipName(store), std::nullopt);
    store.enterSubtreeFocus(id(10));
    EXPECT_EQ(subtreeFocusChipName(store), QString());  // a name, though empty: the chip shows it
    // Focus nests, so the old level is dropped first and vim becomes the only one.
    store.clearSubtreeFocus();
    store.enterSubtreeFocus(id(20));
    EXPECT_EQ(subtreeFocusChipName(store), QStringLiteral("vim"));
}

TEST(MainWindowToolbarTest, TheStatusChipSaysWhenPollingIsPaused) {
    FakeMainWindowSession session;
    MainWindowToolbar toolbar(session);
    EXPECT_EQ(toolbar.findChild<QWidget *>(QStringLiteral("qlm.toolbar.status")), nullptr);
    // Setting the field announces nothing; the chip appears with the refresh() that follows.
    session.pollingPaused = true;
    toolbar.refresh();
    const auto *chip = toolbar.findChild<QWidget *>(QStringLiteral("qlm.toolbar.status"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Polling paused"));
}

TEST(MainWindowToolbarTest, ControlsCarryTheirIdentifiersAndNames) {
    FakeMainWindowSession session;
    MainWindowToolbar toolbar(session);
    for (const char *name : {"qlm.toolbar.polling", "qlm.toolbar.freeze", "qlm.toolbar.search",
                             "qlm.toolbar.inspector", "qlm.toolbar.sidebar"}) {
        // Looked up as a plain QWidget, so that the combo box, the buttons and the search field go
        // through the same check.
        auto *control = toolbar.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(toolbar.inspectorToggle()->accessibleName(), QStringLiteral("Toggle inspector"));
    // The spoken name and the tooltip are held equal, so changing only one of them fails here.
    EXPECT_EQ(toolbar.freezeToggle()->accessibleName(), toolbar.freezeToggle()->toolTip());
}

TEST(MainWindowToolbarTest, ControlNamesFollowTheLocale) {
    // A default-constructed QLocale copies the current default, kept here to be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FakeMainWindowSession session;
    MainWindowToolbar toolbar(session);
    // Restored before the checks, so a failing one cannot leave German behind for other tests. The
    // names below were therefore taken while the toolbar was built.
    QLocale::setDefault(previous);
    EXPECT_EQ(toolbar.inspectorToggle()->accessibleName(), QStringLiteral("Inspektor ein- oder ausblenden"));
    EXPECT_EQ(toolbar.freezeToggle()->accessibleName(), QStringLiteral("Baum einfrieren"));
}

TEST(MainWindowToolbarTest, PollingPickerOffersThreeIntervalsAndKeepsAnOtherOne) {
    FakeMainWindowSession session;
    // Set before the toolbar is built. As 2500 is none of the three offered intervals, it gets a
    // fourth entry at index 3.
    session.prefs.pollingIntervalMs = 2500;
    MainWindowToolbar toolbar(session);
    QComboBox *picker = toolbar.pollingPicker();
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->currentIndex(), 3);  // 2500 stays as it is until a choice is made here
    // Filling the picker and setting its index must not count as a choice, or opening the window
    // would overwrite the preference.
    EXPECT_TRUE(session.calls.isEmpty());

    // Choosing the entry that is already shown for 2500 does not write anything.
    emit picker->activated(3);
    EXPECT_TRUE(session.calls.isEmpty());

    // activated() is what a combo box sends for a user's choice. Emitting it does not move the
    // current index, so the picker shows 250 only after refresh().
    emit picker->activated(0);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("setPollingIntervalMs:250")});
    toolbar.refresh();
    // The extra entry goes once the interval is one of the three again.
    EXPECT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentData().toLongLong(), 250);
}

TEST(MainWindowToolbarTest, FreezeToggleFollowsAndDrivesTheStore) {
    FakeMainWindowSession session;
    fillTree(session.store);
    MainWindowToolbar toolbar(session);
    QToolButton *freeze = toolbar.freezeToggle();
    EXPECT_FALSE(freeze->isChecked());
    EXPECT_EQ(toolbar.statusChip(), nullptr);

    // The click reaches the store at once; only the chip and the button's state wait for
    // refresh().
    freeze->click();
    EXPECT_TRUE(session.store.isFrozen());
    toolbar.refresh();
    EXPECT_TRUE(freeze->isChecked());
    // The cast tells the chips apart by type: it gives null for a chip of another kind.
    ASSERT_NE(qobject_cast<quillmoor::design::FrozenChip *>(toolbar.statusChip()), nullptr);

    // Browsing a snapshot disables the switch but keeps showing the frozen state.
    session.store.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init")}), true);
    toolbar.refresh();
    EXPECT_FALSE(freeze->isEnabled());
    EXPECT_TRUE(freeze->isChecked());
    EXPECT_NE(qobject_cast<quillmoor::design::SnapshotChip *>(toolbar.statusChip()), nullptr);

    // The freeze was made by the click before browsing began, so it is ended separately from the
    // snapshot.
    session.store.exitBrowsingSavedSnapshot();
    session.store.setFrozen(false);
    toolbar.refresh();
    EXPECT_TRUE(freeze->isEnabled());
    EXPECT_FALSE(freeze->isChecked());
    EXPECT_EQ(toolbar.statusChip(), nullptr);
}

// The switch's snowflake is drawn in the accent while frozen and plain while live, whether the freeze came from
// a click on the switch (which toggles the button before the store reports it) or from elsewhere (Ctrl+L).
// After a click it once kept the state before the click.
TEST(MainWindowToolbarTest, TheFreezeIconShowsTheStateAfterEveryChange) {
    FakeMainWindowSession session;
    fillTree(session.store);
    MainWindowToolbar toolbar(session);
    QToolButton *freeze = toolbar.freezeToggle();
    const QColor accent = quillmoor::design::ColorTokens::color(quillmoor::design::ColorToken::accentPrimary,
                                                                toolbar.palette());
    const QColor plain = quillmoor::design::ColorTokens::color(quillmoor::design::ColorToken::contentPrimary,
                                                               toolbar.palette());
    // With equal colours the checks below would pass whatever the icon showed.
    ASSERT_NE(accent.rgb(), plain.rgb());
    // The colour of the icon's most opaque pixel.
    const auto iconColor = [freeze] {
        // The icon is fetched at each call, since a refresh may replace it.
        const QImage image = freeze->icon().pixmap(QSize(18, 18), 1.0).toImage();
        QColor best(Qt::transparent);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Edge pixels are partly transparent, so the most opaque one gives the truest
                // colour. The strict comparison keeps the first of equals.
                if (pixel.alpha() > best.alpha()) best = pixel;
            }
        }
        best.setAlpha(255);
        return best.rgb();
    };
    // The store reports a change to the window, which refreshes the toolbar.
    QObject::connect(&session.store, &ProcessStore::changed, &toolbar, [&toolbar] { toolbar.refresh(); });
    EXPECT_EQ(iconColor(), plain.rgb());
    // The steps share one toolbar, and each starts from the state the one before it left, so their
    // order matters.
    const struct Step {
        const char *what;
        std::function<void()> act;
        bool frozen;
    } steps[] = {
        {"click to freeze", [freeze] { freeze->click(); }, true},
        {"click to unfreeze", [freeze] { freeze->click(); }, false},
        {"freeze elsewhere", [&session] { session.store.setFrozen(true); }, true},
        {"click to unfreeze after that", [freeze] { freeze->click(); }, false},
        {"click to freeze again", [freeze] { freeze->click(); }, true},
        {"unfreeze elsewhere", [&session] { session.store.setFrozen(false); }, false},
    };
    for (const Step &step : steps) {
        step.act();
        // Refreshing once more without a change must leave the button and the icon as they are.
        toolbar.refresh();
        EXPECT_EQ(session.store.isFrozen(), step.frozen) << step.what;
        EXPECT_EQ(freeze->isChecked(), step.frozen) << step.what;
        EXPECT_EQ(iconColor(), step.frozen ? accent.rgb() : plain.rgb()) << step.what;
    }
}

TEST(MainWindowToolbarTest, SearchWritesTheStoreAndShowsItsText) {
    FakeMainWindowSession session;
    fillTree(session.store);
    MainWindowToolbar toolbar(session);
    toolbar.show();
    // Key events need a shown window and a focused field.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    ToolbarSearchField *field = toolbar.searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("vi"));
    EXPECT_EQ(session.store.searchQuery(), QStringLiteral("vi"));
    field->clear();
    // clear() sends textChanged() but not textEdited(), the signal for a user's edit, so that one
    // is sent by hand.
    emit field->textEdited(QString());
    EXPECT_EQ(session.store.searchQuery(), QString());

    // The other direction: a query set in the store shows up in the field after refresh().
    session.store.setSearchQuery(QStringLiteral("pid:20"));
    toolbar.refresh();
    EXPECT_EQ(field->text(), QStringLiteral("pid:20"));
}

// Escape clears the search and its filter; Escape in the empty field hands the keys back to the tree.
TEST(MainWindowToolbarTest, EscapeClearsTheSearchThenReturnsToTheTree) {
    FakeMainWindowSession session;
    fillTree(session.store);
    MainWindowToolbar toolbar(session);
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    ToolbarSearchField *field = toolbar.searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("vim"));
    ASSERT_EQ(session.store.searchQuery(), QStringLiteral("vim"));

    // With text in the field, Escape only clears: field and store are both empty, and the tree is
    // not asked to take the focus.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(session.store.searchQuery(), QString());
    EXPECT_FALSE(session.calls.contains(QStringLiteral("requestTreeFocus")));
    // The cleared text comes back with undo, as any deletion does.
    QTest::keySequence(field, QKeySequence::Undo);
    EXPECT_EQ(session.store.searchQuery(), QStringLiteral("vim"));
    // Empties the field again, so that the next Escape meets an empty one.
    QTest::keyClick(field, Qt::Key_Escape);

    QTest::keyClick(field, Qt::Key_Escape);
    // Exactly one request over three Escapes: the two that cleared text made none.
    EXPECT_EQ(session.calls.count(QStringLiteral("requestTreeFocus")), 1);
    EXPECT_EQ(session.store.searchQuery(), QString());
}

TEST(MainWindowToolbarTest, SubtreeFocusChipLeavesEveryLevelAndReloadsTheInspector) {
    FakeMainWindowSession session;
    fillTree(session.store);
    MainWindowToolbar toolbar(session);
    EXPECT_EQ(toolbar.subtreeFocusChip(), nullptr);
    // Two nested levels, bash and then vim inside it. The chip names the innermost.
    session.store.enterSubtreeFocus(id(10));
    session.store.enterSubtreeFocus(id(20));
    toolbar.refresh();
    auto *chip = qobject_cast<quillmoor::design::SubtreeFocusChip *>(toolbar.subtreeFocusChip());
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->content().text, QStringLiteral("vim"));

    // Focus that ended between showing the chip and the click: nothing happens.
    session.store.clearSubtreeFocus();
    // Without a refresh() the chip is still there although the focus is gone. The click must not
    // reload the inspector for nothing.
    chip->click();
    EXPECT_TRUE(session.calls.isEmpty());

    session.store.enterSubtreeFocus(id(10));
    session.store.enterSubtreeFocus(id(20));
    chip->click();
    // One click leaves both levels; going up a single one would have left bash, pid 10, focused.
    EXPECT_EQ(session.store.focusedIdentity(), std::nullopt);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("reloadInspectorSelection")});
    toolbar.refresh();
    EXPECT_EQ(toolbar.subtreeFocusChip(), nullptr);
}

TEST(MainWindowToolbarTest, PaneSwitchesGoToTheSession) {
    FakeMainWindowSession session;
    MainWindowToolbar toolbar(session);
    // The fake session starts with the sidebar visible, so the click below switches it off.
    EXPECT_TRUE(toolbar.sidebarToggle()->isChecked());
    toolbar.inspectorToggle()->click();
    toolbar.sidebarToggle()->click();
    // The inspector switch asks for a flip, while the sidebar switch passes its new state: from
    // checked to unchecked gives 0.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("toggleInspector"), QStringLiteral("setSidebarVisible:0")}));
}
