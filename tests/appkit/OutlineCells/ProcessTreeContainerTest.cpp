/*
 * Tests the container around the process tree in two layers. The pure function compute() is
 * checked as a table from state to page, message and overlays. The view is then driven through
 * setState() and revealDelayElapsed(), called by hand in place of the timer, to check what depends
 * on the order of events: when loading appears, when focus is requested and when the pill shows.
 * One test also checks the words in German.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

#include "Chips/ChipView.h"
#include "Environment/AccessibilitySettings.h"
#include "Environment/DesignEnvironment.h"
#include "../support/OutlineTestSession.h"
#include "Outline/ProcessOutlineView.h"
#include "OutlineCells/NameCellLayout.h"
#include "OutlineCells/ProcessCellContent.h"
#include "OutlineCells/ProcessHeaderView.h"
#include "OutlineCells/ProcessNameCellDelegate.h"
#include "OutlineCells/ProcessTreeContainerView.h"
#include "Views/EmptyStateView.h"
#include "Views/LoadingStateView.h"

namespace quillmoor::appkit {
namespace {

using Message = ProcessTreeContainerPresentation::Message;
using Page = ProcessTreeContainerPresentation::Page;
using testing::OutlineTestSession;

// The plain case of a ready tree with processes and visible roots. Tests copy it and change one or
// two fields, so each row shows the effect of just those.
ProcessTreeContainerState live() {
    return {.isLiveTreeReady = true, .liveProcessesEmpty = false, .visibleRootsEmpty = false};
}

TEST(ProcessTreeContainerPresentationTest, WhatIsShownForEachState) {
    struct Case {
        const char *label;
        ProcessTreeContainerState state;
        bool reveal;
        ProcessTreeContainerPresentation expected;
    };
    // Everything else keeps its default, which means not ready, as the first two rows of the table
    // show with an empty state.
    ProcessTreeContainerState errorBeforeReady;
    errorBeforeReady.lastPollError = QStringLiteral("engine failed");
    ProcessTreeContainerState errorWithData = live();
    errorWithData.lastPollError = QStringLiteral("engine failed");
    ProcessTreeContainerState errorWithoutData = live();
    errorWithoutData.lastPollError = QStringLiteral("engine failed");
    // The same error as above, but with no processes to show. This flag alone decides whether the
    // error covers the tree or stays silent.
    errorWithoutData.liveProcessesEmpty = true;
    ProcessTreeContainerState noMatch = live();
    noMatch.visibleRootsEmpty = true;
    // The query holds markup on purpose: the presentation must carry it unchanged, neither escaped
    // nor stripped.
    noMatch.searchQuery = QStringLiteral("<b>zsh</b>");
    ProcessTreeContainerState emptyNoQuery = live();
    emptyNoQuery.visibleRootsEmpty = true;
    ProcessTreeContainerState frozen = live();
    frozen.isFrozen = true;
    // The hold is set as well, to show that being frozen suppresses the reorder pill. The browsing
    // state below does the same.
    frozen.isReorderHeldForPointer = true;
    ProcessTreeContainerState browsing = live();
    browsing.isBrowsingSavedSnapshot = true;
    browsing.isReorderHeldForPointer = true;
    ProcessTreeContainerState held = live();
    held.isReorderHeldForPointer = true;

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
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessTreeContainerPresentation::compute(c.state, c.reveal), c.expected) << c.label;
    }
}

// Covers the slow start. The wait begins at construction with nothing shown, its end reveals the
// loading message, and readiness then removes the message and resets the reveal.
TEST(ProcessTreeContainerViewTest, LoadingIsRevealedOnlyAfterTheWaitAndReadinessAsksForFocusOnce) {
    OutlineTestSession session;
    ProcessTreeContainerView container(new QTreeView, &session);
    EXPECT_TRUE(container.isRevealTimerActive());
    EXPECT_EQ(container.messageView(), nullptr);
    container.revealDelayElapsed();
    EXPECT_NE(qobject_cast<design::LoadingStateView *>(container.messageView()), nullptr);

    container.setState(live());
    EXPECT_EQ(container.presentation().page, Page::liveTree);
    EXPECT_FALSE(container.isLoadingPlaceholderRevealed());
    EXPECT_EQ(container.messageView(), nullptr);
    EXPECT_EQ(session.focusRequests, 1);
    // The request belongs to the change from not ready to ready, so a second ready state must
    // leave the count at 1. Otherwise each update could pull the focus back to the tree.
    container.setState(live());
    EXPECT_EQ(session.focusRequests, 1);
}

TEST(ProcessTreeContainerViewTest, ReadyWithinTheWaitNeverShowsLoading) {
    OutlineTestSession session;
    ProcessTreeContainerView container(new QTreeView, &session);
    container.setState(live());
    // Readiness stops the timer. The call below covers a timeout that arrives all the same.
    EXPECT_FALSE(container.isRevealTimerActive());
    container.revealDelayElapsed();  // a late timer finds the tree ready
    EXPECT_FALSE(container.isLoadingPlaceholderRevealed());
    EXPECT_EQ(container.messageView(), nullptr);
}

// With the ready state passed to the constructor there is no change to ready, and so no request
// for focus.
TEST(ProcessTreeContainerViewTest, AlreadyReadyAtConstructionDoesNotAskForFocus) {
    OutlineTestSession session;
    ProcessTreeContainerView container(new QTreeView, &session, live());
    EXPECT_EQ(container.presentation().page, Page::liveTree);
    EXPECT_EQ(session.focusRequests, 0);
}

TEST(ProcessTreeContainerViewTest, UITestModeRevealsLoadingAtOnce) {
    QWidget window;
    // Must be set on the parent before the container is built, because the container is expected
    // to have skipped the wait by the end of its constructor.
    design::DesignEnvironment::setUITestMode(&window, true);
    OutlineTestSession session;
    auto *container = new ProcessTreeContainerView(new QTreeView, &session, {}, &window);
    EXPECT_FALSE(container->isRevealTimerActive());
    EXPECT_NE(qobject_cast<design::LoadingStateView *>(container->messageView()), nullptr);
}

// The reveal delay applies to the loading message only. An error is shown without waiting for it,
// and its text becomes the body under a fixed title.
TEST(ProcessTreeContainerViewTest, PollErrorBeforeReadinessShowsAtOnce) {
    OutlineTestSession session;
    ProcessTreeContainerView container(new QTreeView, &session);
    ProcessTreeContainerState failed;
    failed.lastPollError = QStringLiteral("no /proc");
    container.setState(failed);
    auto *message = qobject_cast<design::EmptyStateView *>(container.messageView());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->title(), QStringLiteral("Process data unavailable"));
    EXPECT_EQ(message->bodyText(), QStringLiteral("no /proc"));
}

// The tree's own words (spoken names, placeholder titles, mark tooltips) come from the language tables.
TEST(ProcessTreeContainerViewTest, TheTreesWordsFollowTheLanguage) {
    const QLocale before;
    // Set before any widget is built, so that names given during construction are already German.
    // The inner block destroys the widgets before the earlier locale returns.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        OutlineTestSession session;
        auto *outline = new ProcessOutlineView;
        EXPECT_EQ(outline->accessibleName(), QStringLiteral("Prozessbaum"));
        EXPECT_EQ(outline->processHeader()->accessibleName(), QStringLiteral("Prozessspalten"));

        QWidget window;
        // Brings up the loading message at once, so its title can be read without waiting for the
        // delay.
        design::DesignEnvironment::setUITestMode(&window, true);
        auto *container = new ProcessTreeContainerView(outline, &session, {}, &window);
        auto *loading = qobject_cast<design::LoadingStateView *>(container->messageView());
        ASSERT_NE(loading, nullptr);
        EXPECT_EQ(loading->title(), QStringLiteral("Prozesse werden geladen\u2026"));
        ProcessTreeContainerState failed;
        failed.lastPollError = QStringLiteral("no /proc");
        container->setState(failed);
        auto *unavailable = qobject_cast<design::EmptyStateView *>(container->messageView());
        ASSERT_NE(unavailable, nullptr);
        EXPECT_EQ(unavailable->title(), QStringLiteral("Prozessdaten nicht verf\u00fcgbar"));

        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 400, 26);
        NameCellContent cell;
        cell.name = QStringLiteral("cron");
        cell.restricted = true;
        cell.pinned = true;
        // The layout supplies the places to point at, so the test holds no pixel positions of its
        // own. It uses the same option and cell that the tooltip lookup gets.
        const NameCellLayout box = ProcessNameCellDelegate::layout(option, cell);
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.restricted.center(), option, cell),
                  QStringLiteral("Eingeschr\u00e4nkt"));
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.mark.center(), option, cell), QStringLiteral("Angeheftet"));
        // The box was computed for the pinned cell and is used again here, so the mark of a new
        // process must cover the same point as the pin.
        cell.pinned = false;
        cell.rowState = core::RowPresentationState::pendingSpawned;
        EXPECT_EQ(ProcessNameCellDelegate::toolTipAt(box.mark.center(), option, cell), QStringLiteral("Neuer Prozess"));
    }
    QLocale::setDefault(before);
}

TEST(ProcessTreeContainerViewTest, PillFollowsTheHold) {
    // The pill is checked right after setState() with no event loop in between, so it has to
    // appear and vanish without an animation. This setting is shared by the whole program and is
    // put back at the end.
    design::AccessibilitySettings::shared().setReduceMotion(true);
    OutlineTestSession session;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);  // the offscreen platform warns about constrained windows
    auto *view = new ProcessTreeContainerView(new QTreeView, &session, live(), &window);
    ProcessTreeContainerView &container = *view;
    layout->addWidget(view);
    window.resize(600, 400);
    // isVisible() is false for a child of a window that was not shown, so without this the pill
    // could not pass.
    window.show();
    ProcessTreeContainerState held = live();
    held.isReorderHeldForPointer = true;
    container.setState(held);
    EXPECT_TRUE(container.reorderPill()->isVisible());
    EXPECT_EQ(container.reorderPill()->geometry().top(), 28);
    // QRect::right() is left + width - 1, so the last column of a 600 wide window is 599. A margin
    // of 8 puts the right edge of the pill at 591.
    EXPECT_EQ(container.reorderPill()->geometry().right(), 600 - 1 - 8);
    container.setState(live());
    EXPECT_FALSE(container.reorderPill()->isVisible());
    design::AccessibilitySettings::shared().setReduceMotion(false);
}

}  // namespace
}  // namespace quillmoor::appkit
