/*
 * Checks what the process tree's container puts on screen for a given state: the page, the message
 * over it, and the scrim, borders and pill around the live tree. The first test compares the
 * state-to-presentation function with a table of expected results. The others build real widgets,
 * pass a state through the constructor or setState, and read back the presentation, the message
 * view or the pill's rectangle. Rectangles mean something only once the window is shown and laid
 * out, so those tests do that first. Reduced motion and the default locale are shared by the whole
 * process, so tests that change them set them back at the end.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

#include "Chips/ChipView.h"
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "../support/OutlineTestSession.h"
#include "Outline/ProcessOutlineView.h"
#include "OutlineFixture.h"
#include "Tokens/QlmDensity.h"
#include "Outline/Cells/NameCellLayout.h"
#include "Outline/Cells/ProcessCellContent.h"
#include "Outline/ProcessHeaderView.h"
#include "Outline/Cells/ProcessNameCellDelegate.h"
#include "Outline/ProcessTreeContainerView.h"
#include "Views/EmptyStateView.h"
#include "Views/LoadingStateView.h"

namespace quillmoor::appkit {
namespace {

using Message = ProcessTreeContainerPresentation::Message;
using Page = ProcessTreeContainerPresentation::Page;

// The baseline for most cases: a ready tree with processes and visible roots. Fields not named
// here keep their defaults, so a test copies this and changes only the fields it is about.
ProcessTreeContainerState live() {
    return {.isLiveTreeReady = true, .liveProcessesEmpty = false, .visibleRootsEmpty = false};
}

// The outline in a container `width` wide that holds the live order for the pointer, shown in `window`.
ProcessTreeContainerView *showHeldOrder(QTreeView *outline, QWidget &window, int width) {
    // The window owns its layout and the container, so the pointer returned below is good only
    // while the caller's window lives.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Otherwise the layout would impose its minimum size on the window, and a narrow width could
    // come out wider than asked.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    ProcessTreeContainerState held = live();
    // The hold is part of the first state, so the pill has to appear from construction alone,
    // without a later setState.
    held.isReorderHeldForPointer = true;
    auto *container = new ProcessTreeContainerView(outline, held, &window);
    layout->addWidget(container);
    window.resize(width, 400);
    window.show();
    // Pending layout and resize events run here, so callers can read rectangles and scroll ranges
    // at once.
    QCoreApplication::processEvents();
    return container;
}

// Where the pill goes when no stretch of the header between two titles holds it: under the header, at the
// trailing edge.
void expectPillUnderTheHeader(const QRect &pill, const QRect &header, const ProcessTreeContainerView &container) {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 4. A
    // header 24 high at top 0 has bottom 23, so the pill starts at 28.
    EXPECT_EQ(pill.top(), header.bottom() + 1 + 4);
    // Both sides use the last column inside their rectangle, so no + 1 is needed: a container 500
    // wide ends at 499 and the pill at 491.
    EXPECT_EQ(pill.right(), container.rect().right() - 8);
}

// Each row gives compute a state and whether the loading wait has passed. Expected values name
// only what should be on, and what they leave out stays at its default.
TEST(ProcessTreeContainerPresentationTest, WhatIsShownForEachState) {
    struct Case {
        const char *label;
        ProcessTreeContainerState state;
        bool reveal;
        ProcessTreeContainerPresentation expected;
    };
    // A default state counts as not ready, so this error arrives before there is a tree to show.
    ProcessTreeContainerState errorBeforeReady;
    errorBeforeReady.lastPollError = QStringLiteral("engine failed");
    ProcessTreeContainerState errorWithData = live();
    errorWithData.lastPollError = QStringLiteral("engine failed");
    ProcessTreeContainerState errorWithoutData = live();
    errorWithoutData.lastPollError = QStringLiteral("engine failed");
    // The only difference from errorWithData: with no processes to show, the same error text must
    // become a message over the tree.
    errorWithoutData.liveProcessesEmpty = true;
    ProcessTreeContainerState noMatch = live();
    noMatch.visibleRootsEmpty = true;
    // The query looks like markup on purpose. The expected body is the same string, so compute
    // must pass it on without escaping or stripping it.
    noMatch.searchQuery = QStringLiteral("<b>zsh</b>");
    ProcessTreeContainerState emptyNoQuery = live();
    // Empty roots alone are not a failed search. With no query the result carries no message.
    emptyNoQuery.visibleRootsEmpty = true;
    ProcessTreeContainerState frozen = live();
    frozen.isFrozen = true;
    // The hold is set as well, and the expected result has no pill: being frozen outranks the
    // hold. The browsing state below does the same for a saved snapshot.
    frozen.isReorderHeldForPointer = true;
    ProcessTreeContainerState browsing = live();
    browsing.isBrowsingSavedSnapshot = true;
    browsing.isReorderHeldForPointer = true;
    ProcessTreeContainerState held = live();
    held.isReorderHeldForPointer = true;
    ProcessTreeContainerState stoppedBeforeReady;
    stoppedBeforeReady.isPollingStopped = true;
    // Copied from the failing state so that the error and the stop are both present and have to
    // compete.
    ProcessTreeContainerState stoppedAndFailing = errorBeforeReady;
    stoppedAndFailing.isPollingStopped = true;
    ProcessTreeContainerState stoppedWithRows = live();
    stoppedWithRows.isPollingStopped = true;

    // Before readiness the order is error, then stopped, then loading, and loading needs the
    // reveal flag too. The stopped and failing state with reveal true qualifies for all three and
    // must give the error. Once the tree is ready the page is the live tree in every row, and only
    // a message, scrim, border or pill is added to it.
    const std::vector<Case> cases = {
        {"not ready, not revealed", {}, false, {.page = Page::placeholder}},
        {"not ready, revealed", {}, true, {.page = Page::placeholder, .message = Message::loading}},
        {"error before ready wins over loading", errorBeforeReady, true,
         {.page = Page::placeholder, .message = Message::unavailable, .messageBody = QStringLiteral("engine failed")}},
        {"error while data exists shows nothing", errorWithData, false, {.page = Page::liveTree}},
        {"error without data over the tree", errorWithoutData, false,
         {.page = Page::liveTree, .message = Message::unavailable, .messageBody = QStringLiteral("engine failed")}},
        {"search without matches", noMatch, false,
         {.page = Page::liveTree, .message = Message::noMatches, .messageBody = QStringLiteral("<b>zsh</b>")}},
        {"no roots and no query", emptyNoQuery, false, {.page = Page::liveTree}},
        {"frozen: scrim and border, no pill", frozen, false,
         {.page = Page::liveTree, .frozenScrim = true, .frozenBorder = true}},
        {"browsing: scrim and hairline, no pill", browsing, false,
         {.page = Page::liveTree, .frozenScrim = true, .browsingHairline = true}},
        {"held for the pointer", held, false, {.page = Page::liveTree, .reorderPill = true}},
        // Stopped before the first rows: no loading is under way, and the page says so at once.
        {"polling stopped before ready", stoppedBeforeReady, false,
         {.page = Page::placeholder, .message = Message::pollingStopped}},
        {"polling stopped wins over loading", stoppedBeforeReady, true,
         {.page = Page::placeholder, .message = Message::pollingStopped}},
        {"the last poll's error wins over the stop", stoppedAndFailing, true,
         {.page = Page::placeholder, .message = Message::unavailable, .messageBody = QStringLiteral("engine failed")}},
        {"a tree with rows stays on screen when stopped", stoppedWithRows, false, {.page = Page::liveTree}},
    };
    for (const Case &c : cases) {
        // A mismatch does not end the loop, so one run reports each wrong row by its label.
        EXPECT_EQ(ProcessTreeContainerPresentation::compute(c.state, c.reveal), c.expected) << c.label;
    }
}

// A container built without a state starts out not ready, which starts the timer and leaves the
// placeholder without a message.
TEST(ProcessTreeContainerViewTest, LoadingIsRevealedOnlyAfterTheWait) {
    ProcessTreeContainerView container(new QTreeView);
    EXPECT_TRUE(container.isRevealTimerActive());
    EXPECT_EQ(container.messageView(), nullptr);
    // Called directly in place of the timer, so the test does not have to wait and does not depend
    // on timing.
    container.revealDelayElapsed();
    // qobject_cast gives null both for a missing view and for one of another class, so this checks
    // presence and kind together.
    EXPECT_NE(qobject_cast<design::LoadingStateView *>(container.messageView()), nullptr);

    // Becoming ready must also clear the reveal flag, not just hide the message.
    container.setState(live());
    EXPECT_EQ(container.presentation().page, Page::liveTree);
    EXPECT_FALSE(container.isLoadingPlaceholderRevealed());
    EXPECT_EQ(container.messageView(), nullptr);
}

TEST(ProcessTreeContainerViewTest, ReadyWithinTheWaitNeverShowsLoading) {
    ProcessTreeContainerView container(new QTreeView);
    // The tree is ready before the wait is over, so the running timer has to be stopped.
    container.setState(live());
    EXPECT_FALSE(container.isRevealTimerActive());
    container.revealDelayElapsed();  // a late timer finds the tree ready
    EXPECT_FALSE(container.isLoadingPlaceholderRevealed());
    EXPECT_EQ(container.messageView(), nullptr);
}

TEST(ProcessTreeContainerViewTest, AlreadyReadyAtConstructionShowsTheTreeAtOnce) {
    // The ready state goes in through the constructor, so there is no waiting phase and no timer
    // to start.
    ProcessTreeContainerView container(new QTreeView, live());
    EXPECT_EQ(container.presentation().page, Page::liveTree);
    EXPECT_FALSE(container.isRevealTimerActive());
}

TEST(ProcessTreeContainerViewTest, UITestModeRevealsLoadingAtOnce) {
    QWidget window;
    // The mode has to be on the parent before the container is built: the checks come straight
    // after construction, with no events processed between.
    design::DesignEnvironment::setUITestMode(&window, true);
    auto *container = new ProcessTreeContainerView(new QTreeView, {}, &window);
    EXPECT_FALSE(container->isRevealTimerActive());
    EXPECT_NE(qobject_cast<design::LoadingStateView *>(container->messageView()), nullptr);
}

TEST(ProcessTreeContainerViewTest, PollErrorBeforeReadinessShowsAtOnce) {
    ProcessTreeContainerView container(new QTreeView);
    // Still not ready, and revealDelayElapsed is never called here: an error has to show without
    // the wait that loading gets.
    ProcessTreeContainerState failed;
    failed.lastPollError = QStringLiteral("no /proc");
    container.setState(failed);
    auto *message = qobject_cast<design::EmptyStateView *>(container.messageView());
    // Stops the test here if the cast failed, since the next lines use the pointer.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->title(), QStringLiteral("Process data unavailable"));
    EXPECT_EQ(message->bodyText(), QStringLiteral("no /proc"));
}

// The tree's own words (spoken names, placeholder titles, mark tooltips) come from the language tables.
TEST(ProcessTreeContainerViewTest, TheTreesWordsFollowTheLanguage) {
    // A default-constructed QLocale copies the current default, which is put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        // Built after the switch to German, so its names are taken in that language. The window
        // made below is gone when the block ends, before the old locale returns.
        auto *outline = new ProcessOutlineView;
        EXPECT_EQ(outline->accessibleName(), QStringLiteral("Prozessbaum"));
        EXPECT_EQ(outline->processHeader()->accessibleName(), QStringLiteral("Prozessspalten"));

        QWidget window;
        design::DesignEnvironment::setUITestMode(&window, true);
        auto *container = new ProcessTreeContainerView(outline, {}, &window);
        auto *loading = qobject_cast<design::LoadingStateView *>(container->messageView());
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->title(), QStringLiteral("Prozesse werden geladen\u2026"));
        ProcessTreeContainerState failed;
        failed.lastPollError = QStringLiteral("no /proc");
        // The same container goes from loading to the error, so the message view is fetched again
        // instead of reusing the loading pointer.
        container->setState(failed);
        auto *unavailable = qobject_cast<design::EmptyStateView *>(container->messageView());
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(unavailable->title(), QStringLiteral("Prozessdaten nicht verf\u00fcgbar"));

        QStyleOptionViewItem option;
        // The same option goes to layout and to toolTipAt, so both work from one cell rectangle.
        option.rect = QRect(0, 0, 400, 26);
        NameCellContent cell;
        cell.name = QStringLiteral("cron");
        cell.restricted = true;
        cell.pinned = true;
        // The points to probe come from the computed layout, not from fixed coordinates, so
        // changed spacing does not break the test.
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, cell);
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.restricted.center(), option, cell),
                  QStringLiteral("Eingeschr\u00e4nkt"));
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.mark.center(), option, cell), QStringLiteral("Angeheftet"));
        // The mark answers for the pin while the cell is pinned, so the pin is cleared before the
        // new-process state is tried. The layout is not computed again: the spot worked out for
        // the pin must also answer for the new state.
        cell.pinned = false;
        cell.rowState = core::RowPresentationState::pendingSpawned;
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.mark.center(), option, cell), QStringLiteral("Neuer Prozess"));
    }
    QLocale::setDefault(before);
}

TEST(ProcessTreeContainerViewTest, PillFollowsTheHold) {
    // Visibility is read right after setState, with no time for a transition to run, so motion is
    // turned off first.
    design::AccessibilitySettings::shared().setReduceMotion(true);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // the offscreen platform warns about constrained windows
    auto *view = new ProcessTreeContainerView(new QTreeView, live(), &window);
    ProcessTreeContainerView &container = *view;
    layout->addWidget(view);
    window.resize(600, 400);
    // isVisible() is true only when the ancestors are shown too, so the window has to come up
    // before the pill is checked.
    window.show();
    ProcessTreeContainerState held = live();
    held.isReorderHeldForPointer = true;
    container.setState(held);
    EXPECT_TRUE(container.reorderPill()->isVisible());
    // A header without columns leaves its trailing end for the pill.
    const QHeaderView *header = container.outline()->header();
    // The header is mapped into the container's coordinates so that it can be compared with the
    // pill's geometry.
    const QRect strip(header->mapTo(&container, QPoint(0, 0)), header->size());
    // A gap of 8 at the trailing end: a strip whose last column is 599 puts the pill's last column
    // at 591.
    EXPECT_EQ(container.reorderPill()->geometry().right(), strip.right() - 8);
    EXPECT_EQ(container.reorderPill()->geometry().center().y(), strip.center().y());
    // The same state without the hold, so the pill has to go at once.
    container.setState(live());
    EXPECT_FALSE(container.reorderPill()->isVisible());
    design::AccessibilitySettings::shared().setReduceMotion(false);
}

// "No matching processes" over the tree keeps its symbol, title and query together, centred in the tree,
// however tall the tree is; it was once stretched over the whole page, its parts hundreds of pixels apart.
TEST(ProcessTreeContainerViewTest, NoMatchesStaysTogetherAndCentred) {
    design::AccessibilitySettings::shared().setReduceMotion(true);
    // From a short page to a tall one. A message stretched with the page would show most clearly
    // at 1100.
    for (const int height : {300, 720, 1100}) {
        SCOPED_TRACE(height);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        ProcessTreeContainerState none = live();
        none.visibleRootsEmpty = true;
        none.searchQuery = QStringLiteral("zzz");
        auto *container = new ProcessTreeContainerView(new QTreeView, none, &window);
        layout->addWidget(container);
        window.resize(800, height);
        window.show();
        QCoreApplication::processEvents();
        const auto *message = container->findChild<design::EmptyStateView *>();
        ASSERT_NE(message, nullptr);
        ASSERT_TRUE(message->isVisible());
        const QRect box(message->mapTo(container, QPoint(0, 0)), message->size());
        // This catches stretching: a view filling the page would be centred too, but taller than
        // its size hint.
        EXPECT_LE(box.height(), message->sizeHint().height());
        // Centres are whole pixels, so rounding may shift them a little. A container 720 high has
        // its centre at 359, and 357 to 361 pass.
        EXPECT_LE(std::abs(box.center().y() - container->rect().center().y()), 2);
        EXPECT_LE(std::abs(box.center().x() - container->rect().center().x()), 2);
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
}

// The pill sits on the header, never over a row, whatever the density or the width of the tree; it keeps
// clear of the name column's title. It once covered the first row's figures. Scrolled sideways, where no stretch
// of the header between two titles holds it, it goes under the header at the trailing edge instead of over a
// title (see PillKeepsClearOfEveryTitle).
TEST(ProcessTreeContainerViewTest, PillCoversNoRow) {
    design::AccessibilitySettings::shared().setReduceMotion(true);
    struct Case {
        const char *label;
        design::QlmDensity density;
        int width;
        int nameWidth;
        // Scrolled to the far right, where the pill is expected under the header instead of on it.
        bool scrolled;
    };
    const Case cases[] = {
        {"comfortable, wide", design::QlmDensity::comfortable, 1000, 420, false},
        {"compact, wide", design::QlmDensity::compact, 1000, 420, false},
        {"comfortable, narrow names", design::QlmDensity::comfortable, 700, 160, false},
        {"compact, scrolled sideways", design::QlmDensity::compact, 500, 420, true},
    };
    // One root with two children, so expandAll gives three rows. The root's large figures put text
    // in the first row, where a misplaced pill would land.
    const std::vector<testing::FixtureProcess> processes = {
        {.pid = 1, .ppid = 0, .name = "systemd", .path = "/usr/lib/systemd/systemd", .cpu = 99.9, .rssMB = 4000,
         .descendants = 2},
        {.pid = 40, .ppid = 1, .name = "postgres", .path = "/usr/bin/postgres", .cpu = 88.8, .rssMB = 900},
        {.pid = 41, .ppid = 1, .name = "cron", .path = "/usr/sbin/cron"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Declared before the window, so it is destroyed after it and the view never outlives its
        // model.
        QStandardItemModel model;
        testing::fillModel(model, processes, {});
        auto *outline = new ProcessOutlineView;
        outline->setModel(&model);
        auto *rows = new ProcessNameCellDelegate(outline, nullptr);
        // In this test the density acts only through the row height.
        rows->setRowHeight(design::rowHeight(c.density));
        outline->setItemDelegateForColumn(0, rows);
        outline->processHeader()->applyColumns(ProcessColumnLayout::resolvedColumns(false, false, {}, {}));
        // After applyColumns, so that the width from the case is the one that stays.
        outline->processHeader()->resizeSection(0, c.nameWidth);
        outline->expandAll();
        QWidget window;
        ProcessTreeContainerView *container = showHeldOrder(outline, window, c.width);
        // The scroll range is known by now, because showHeldOrder has already processed the layout
        // events.
        if (c.scrolled) outline->horizontalScrollBar()->setValue(outline->horizontalScrollBar()->maximum());
        // Lets the pill settle after the scroll before its rectangle is read.
        QCoreApplication::processEvents();

        const QRect pill = container->reorderPill()->geometry();
        const QRect header(outline->header()->mapTo(container, QPoint(0, 0)), outline->header()->size());
        const QRect viewport(outline->viewport()->mapTo(container, QPoint(0, 0)), outline->viewport()->size());
        ASSERT_TRUE(container->reorderPill()->isVisible());
        // With an empty viewport the check against the rows could pass without proving anything.
        ASSERT_FALSE(viewport.isEmpty());
        // Below the header the pill lies within the rows' area, so the checks that follow do not
        // apply to this case.
        if (c.scrolled) {
            expectPillUnderTheHeader(pill, header, *container);
            continue;
        }
        EXPECT_FALSE(pill.intersects(viewport)) << pill.top() << " vs rows from " << viewport.top();
        EXPECT_TRUE(header.contains(pill)) << pill.left() << "," << pill.top();
        // Clear of the name column's title.
        const int nameLeft = header.left() + outline->header()->sectionViewportPosition(0);
        // The width is measured with the sort arrow, in the header's own font, so the pill must
        // clear the arrow as well as the word.
        EXPECT_GE(pill.left(), nameLeft + outline->header()->fontMetrics().horizontalAdvance(QStringLiteral("Name ↓")));
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
}

// "Live order paused" never covers a header title, however far the tree is scrolled sideways: it once lay over
// Tree Out, Started and State when the names' column had scrolled away. Where a stretch between two titles
// holds it, it stays on the header; where none does, it goes under the header at the trailing edge.
TEST(ProcessTreeContainerViewTest, PillKeepsClearOfEveryTitle) {
    design::AccessibilitySettings::shared().setReduceMotion(true);
    const std::vector<testing::FixtureProcess> processes = {
        {.pid = 1, .ppid = 0, .name = "systemd", .path = "/usr/lib/systemd/systemd", .cpu = 9.9, .descendants = 2},
        {.pid = 40, .ppid = 1, .name = "postgres", .path = "/usr/bin/postgres", .cpu = 8.8},
        {.pid = 41, .ppid = 1, .name = "cron", .path = "/usr/sbin/cron"},
    };
    for (const int width : {1400, 900, 680}) {
        QStandardItemModel model;
        testing::fillModel(model, processes, {.networkThroughputEnabled = true});
        auto *outline = new ProcessOutlineView;
        outline->setModel(&model);
        ProcessHeaderView *titled = outline->processHeader();
        titled->applyColumns(ProcessColumnLayout::resolvedColumns(false, true, {}, {}));
        // Sorting by a column other than the name gives that title the arrow, so the arrow's room
        // is tested away from the first column.
        titled->updateTitles(core::TreeSortMode::treeNetOut, core::TreeSortDirection::descending);
        outline->expandAll();
        QWidget window;
        ProcessTreeContainerView *container = showHeldOrder(outline, window, width);
        QScrollBar *sideways = outline->horizontalScrollBar();
        const int steps = 6;
        for (int step = 0; step <= steps; ++step) {
            SCOPED_TRACE(::testing::Message() << width << " wide, scrolled " << step << "/" << steps);
            // Multiplying before dividing makes the last step land on the maximum. With a maximum
            // of 500, step 1 gives 83 and step 6 gives 500, while dividing first would end at 498.
            sideways->setValue(sideways->maximum() * step / steps);
            QCoreApplication::processEvents();
            const QRect pill = container->reorderPill()->geometry();
            const QRect header(titled->mapTo(container, QPoint(0, 0)), titled->size());
            ASSERT_TRUE(container->reorderPill()->isVisible());
            EXPECT_TRUE(container->rect().contains(pill));
            for (ProcessColumn column : titled->visibleColumns()) {
                // titleRect is in the header's coordinates, so it is moved by the header's corner
                // to match the pill.
                const QRect title = titled->titleRect(ProcessColumnLayout::logicalIndex(column)).translated(header.topLeft());
                // Clipping to the header drops titles, or parts of them, that are scrolled out of
                // sight, so only what can be seen counts.
                EXPECT_FALSE(pill.intersects(title & header))
                    << ProcessColumnLayout::identifier(column).toStdString() << " at " << title.left();
            }
            // Only two places are allowed: wholly inside the header, or exactly under it at the
            // trailing edge. A pill straddling the header's lower edge fails here.
            if (!header.contains(pill)) expectPillUnderTheHeader(pill, header, *container);
            // Unscrolled and at least 900 wide, the pill has to be on the header. At 680 either
            // place is accepted.
            if (step == 0 && width >= 900) {
                EXPECT_TRUE(header.contains(pill)) << "beside the names' title";
            }
        }
    }
    design::AccessibilitySettings::shared().setReduceMotion(false);
}

}  // namespace
}  // namespace quillmoor::appkit
