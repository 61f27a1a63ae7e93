// The tree's presentation on its own: selection with the ended row kept for the inspector, marks, subtree
// focus, expansion with spawn reveals, and freezing with what it holds back.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/SpawnParentLookup.h"
#include "Store/TreePresentation.h"
#include "Tree/TreeStructure.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// init ─┬─ a ── c ── d
//       └─ b
struct Rows {
    // The member order matters: `rows` is declared before `children` and so is initialised first,
    // which lets the children map be built from the finished row map. With the two members
    // swapped, the builder would read a map that is not constructed yet.
    explicit Rows(const std::vector<ProcessSummary> &list)
        : rows(mapOf(list)), children(TreeStructure::buildUnsortedChildren(rows)) {}
    TreePresentation::Shown shown() const { return {rows, children}; }
    ProcessMap rows;
    ChildrenByPid children;
};

// Rows 1, 10 and 12 have children; 11 and 13 have none. The expansion tests below rely on that
// split, since only rows with children end up in the expanded set.
Rows sample() { return Rows({row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b"), row(12, 10, "c"), row(13, 12, "d")}); }

TEST(TreePresentationTest, ANewSelectionDropsTheEndedRowAndTheOldMark) {
    TreePresentation tree;
    EXPECT_TRUE(tree.select(id(10)).selection);
    tree.setRowState(id(10), RowPresentationState::staleDead);
    // The selected row ended: its last row is kept for the inspector.
    EXPECT_TRUE(tree.keepEndedSelection(row(10, 1, "a"), mapOf({row(1, 0)})).selection);
    // The empty second argument offers no row for 10, so this summary can only come from the kept
    // one. The same call after the new selection finds nothing, which shows the kept row was
    // dropped.
    ASSERT_TRUE(tree.inspectorSummary(id(10), {}));

    const TreePresentation::Effects effects = tree.select(id(11));
    EXPECT_TRUE(effects.selection);
    EXPECT_TRUE(effects.rowStates);
    EXPECT_FALSE(tree.inspectorStaleSummary());
    EXPECT_TRUE(tree.rowStates().empty());
    EXPECT_FALSE(tree.inspectorSummary(id(10), {}));

    // Selecting the identity that is already selected changes nothing, so neither flag is raised.
    const TreePresentation::Effects again = tree.select(id(11));
    EXPECT_FALSE(again.selection || again.rowStates);
}

TEST(TreePresentationTest, AfterAPollTheSelectedRowIsKeptWhileEndedAndUnmarkedWhenBack) {
    struct Case {
        const char *name;
        std::optional<ProcessIdentity> selected;
        std::optional<ProcessSummary> previous;  // the selected row before the poll
        bool staleBefore;                        // an ended row was kept already
        std::vector<ProcessSummary> polled;
        bool keepsStale;
        std::optional<RowPresentationState> mark;
    };
    // An identity is a pid together with its start time. In the "pid reused" case the poll does
    // hold pid 10, but with start 5000, so the selected process counts as ended and its previous
    // row is kept. "never seen" has neither a previous row nor a kept one, so there is nothing to
    // keep and no mark is set.
    const Case cases[] = {
        {"nothing selected", std::nullopt, std::nullopt, false, {row(1, 0)}, false, std::nullopt},
        {"ends in this poll", id(10), row(10, 1, "a"), false, {row(1, 0)}, true, RowPresentationState::staleDead},
        {"ended earlier", id(10), std::nullopt, true, {row(1, 0)}, true, RowPresentationState::staleDead},
        {"never seen", id(10), std::nullopt, false, {row(1, 0)}, false, std::nullopt},
        {"back live", id(10), std::nullopt, true, {row(1, 0), row(10, 1)}, false, RowPresentationState::live},
        {"pid reused", id(10), row(10, 1, "a"), false, {row(10, 1, "new", 0, 0, 5000)}, true,
         RowPresentationState::staleDead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreePresentation tree;
        tree.select(c.selected);
        // The empty poll map lacks row 10, so this first call puts the tree in the state of an
        // earlier poll in which 10 ended. The call under test comes second.
        if (c.staleBefore) tree.keepEndedSelection(row(10, 1, "a"), {});
        tree.keepEndedSelection(c.previous, mapOf(c.polled));
        EXPECT_EQ(tree.inspectorStaleSummary().has_value(), c.keepsStale);
        const auto it = c.selected ? tree.rowStates().find(*c.selected) : tree.rowStates().end();
        // A missing entry is read as nullopt, which is not the same as an explicit `live` mark:
        // the "back live" case expects the entry to be present with that value.
        EXPECT_EQ(it == tree.rowStates().end() ? std::nullopt : std::optional(it->second), c.mark);
    }
}

TEST(TreePresentationTest, MarksOfAnEndedPidDoNotPassToTheProcessThatReusedIt) {
    TreePresentation tree;
    // Pid 10 ended, but no mark exists yet, so nothing is dropped and the result is false.
    EXPECT_FALSE(tree.dropMarksOfEndedPids({terminated(10)}, mapOf({row(10, 1, "new", 0, 0, 5000)})));
    tree.setRowState(id(10, 5000), RowPresentationState::pendingSpawned);
    tree.setRowState(id(11), RowPresentationState::pendingSpawned);
    // Only a termination drops marks. A spawn or a metric change of the same pid leaves them
    // alone.
    EXPECT_FALSE(tree.dropMarksOfEndedPids({spawned(10), metric(10, 4)}, mapOf({row(10, 1, "new", 0, 0, 5000)})));
    // The ended pid decides, not the identity: the mark on (10, 5000) goes although that very
    // process is in the polled map. Pid 11 did not end and keeps its mark.
    EXPECT_TRUE(tree.dropMarksOfEndedPids({terminated(10)}, mapOf({row(10, 1, "new", 0, 0, 5000), row(11, 1)})));
    EXPECT_FALSE(tree.rowStates().contains(id(10, 5000)));
    EXPECT_TRUE(tree.rowStates().contains(id(11)));
}

TEST(TreePresentationTest, FocusStacksNestedRootsAndFallsBackOutward) {
    const Rows rows = sample();
    TreePresentation tree;
    auto effects = tree.enterFocus(id(10), rows.shown());
    EXPECT_TRUE(effects.focusedRoot);
    EXPECT_TRUE(effects.expansion);  // a opens to show its subtree
    EXPECT_TRUE(tree.expanded().contains(id(10)));

    // The stack holds only the outer roots, never the focused one: after this call 12 is focused
    // and 10 waits on the stack.
    tree.enterFocus(id(12), rows.shown());  // inside a's subtree
    EXPECT_EQ(tree.focusStack(), (IdentityList{id(10)}));
    tree.enterFocus(id(11), rows.shown());  // outside c's: starts afresh
    EXPECT_TRUE(tree.focusStack().empty());

    // The focus is on 11 here and 10 lies outside its subtree, so this starts afresh. The next
    // call pushes 10 again, leaving one outer root to pop back to.
    tree.enterFocus(id(10), rows.shown());
    tree.enterFocus(id(12), rows.shown());
    effects = tree.popFocus(rows.shown());
    EXPECT_EQ(tree.focused(), id(10));
    EXPECT_EQ(tree.selected(), id(10));
    EXPECT_TRUE(effects.selection);
    // The request to scroll is handed out once; the first read clears it.
    EXPECT_TRUE(tree.consumePendingFocusPopScrollIntoView());
    EXPECT_FALSE(tree.consumePendingFocusPopScrollIntoView());

    // The last pop leaves focus: the root's ancestors open so it stays visible, and it is selected.
    tree.setExpanded({});
    // The expanded set was emptied just before, so whatever it holds now was opened by this pop.
    // The only ancestor of 10 is 1, hence {1}; 10 itself stays closed.
    effects = tree.popFocus(rows.shown());
    EXPECT_FALSE(tree.focused());
    EXPECT_TRUE(effects.focusedRoot);
    EXPECT_EQ(tree.expanded(), (IdentitySet{id(1)}));
    EXPECT_EQ(tree.selected(), id(10));
    EXPECT_EQ(tree.consumeReloadAnimation(), TreeReloadAnimation::userSort);
    // With no focus left, popping and clearing both report no change.
    EXPECT_FALSE(tree.popFocus(rows.shown()).focus);
    EXPECT_FALSE(tree.clearFocus(rows.shown()).focus);
}

TEST(TreePresentationTest, AfterAPollTheFocusMovesToTheNearestOuterRootStillShown) {
    struct Case {
        const char *name;
        std::vector<ProcessSummary> polled;
        std::optional<ProcessIdentity> focused;
        IdentityList stack;
    };
    // Before each poll the focus is on 13 with 10 and 12 on the stack. When 12 ends but 13 lives
    // on under 10, the focus stays and only 12 leaves the stack. When 12 and 13 both end, 10 takes
    // the focus and so leaves the stack, which is then empty.
    const Case cases[] = {
        {"all shown", {row(1, 0), row(10, 1), row(12, 10), row(13, 12)}, id(13), {id(10), id(12)}},
        {"inner root ended", {row(1, 0), row(10, 1), row(12, 10)}, id(12), {id(10)}},
        {"middle root ended", {row(1, 0), row(10, 1), row(13, 10)}, id(13), {id(10)}},
        {"inner and middle ended", {row(1, 0), row(10, 1)}, id(10), {}},
        {"every root ended", {row(1, 0)}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows = sample();
        TreePresentation tree;
        tree.enterFocus(id(10), rows.shown());
        tree.enterFocus(id(12), rows.shown());
        tree.enterFocus(id(13), rows.shown());
        const Rows after(c.polled);
        const auto effects = tree.keepFocusOnShownRows(after.shown());
        EXPECT_EQ(tree.focused(), c.focused);
        EXPECT_EQ(tree.focusStack(), c.stack);
        // The root counts as changed only when the focus moved off 13; losing an outer root from
        // the stack alone does not raise the flag.
        EXPECT_EQ(effects.focusedRoot, c.focused != id(13));
    }
}

TEST(TreePresentationTest, ExpandingAndCollapsingASubtreeResolvesItsRootByPid) {
    const Rows rows = sample();
    TreePresentation tree;
    // An identity from an older poll finds the row now holding its pid.
    EXPECT_TRUE(tree.expandSubtree(id(10, 1), rows.shown()));
    EXPECT_EQ(tree.expanded(), (IdentitySet{id(10), id(12)}));  // rows without children stay as they are
    EXPECT_TRUE(tree.isSubtreeFullyExpanded(id(10), rows.shown()));
    // Everything below 10 is open, but 1 itself is closed, so its subtree is not fully expanded.
    EXPECT_FALSE(tree.isSubtreeFullyExpanded(id(1), rows.shown()));
    EXPECT_FALSE(tree.isSubtreeFullyExpanded(id(99), rows.shown()));
    // False means nothing changed, either because the subtree is already open or, in the next
    // line, because no row holds the pid.
    EXPECT_FALSE(tree.expandSubtree(id(10), rows.shown()));
    EXPECT_FALSE(tree.expandSubtree(id(99), rows.shown()));

    EXPECT_TRUE(tree.collapseSubtree(id(12), rows.shown()));
    EXPECT_EQ(tree.expanded(), (IdentitySet{id(10)}));
    EXPECT_FALSE(tree.collapseSubtree(id(12), rows.shown()));
}

TEST(TreePresentationTest, ASpawnOpensItsParentOnlyUnderAFullyOpenSubtree) {
    struct Case {
        const char *name;
        IdentitySet expanded;
        bool reveals;
    };
    // d is new under c, which had no children: the reveal reads the lists the tree showed before the poll.
    const Case cases[] = {
        {"everything open above", {id(1), id(10)}, true},
        {"an ancestor closed", {id(1)}, false},
        {"nothing open", {}, false},
        {"already open", {id(1), id(10), id(12)}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows({row(1, 0, "init"), row(10, 1, "a"), row(11, 1, "b"), row(12, 10, "c")});
        TreePresentation tree;
        tree.setExpanded(c.expanded);
        const SpawnParentLookup lookup(rows.rows, nullptr, rows.children);
        // For 12 to open, both 10 and 1 must be expanded: with {1} alone the closed 10 blocks the
        // reveal. A parent that is open already gives false too, as there is nothing left to open.
        EXPECT_EQ(tree.revealSpawn(id(12), lookup, rows.shown()), c.reveals);
        // This is checked in one direction only, because the "already open" case contains 12
        // without a reveal.
        EXPECT_TRUE(!c.reveals || tree.expanded().contains(id(12)));
    }
}

TEST(TreePresentationTest, AFrozenPollHoldsChangesBackUntilThawing) {
    TreePresentation tree;
    tree.freeze({id(1), id(10)});
    EXPECT_TRUE(tree.isFrozen());
    // While frozen, the order passed in is ignored and the frozen one is returned.
    EXPECT_EQ(tree.liveOrder({id(10), id(1)}), (IdentityList{id(1), id(10)}));
    {
        TreePresentation::FrozenPoll held(tree);
        held.holdBack(spawned(20, 10));
        held.appendSpawned(id(20));
        // Repeats are ignored, and so is 10 below, which already has a place in the frozen order;
        // only 20 is added.
        held.appendSpawned(id(20));
        held.appendSpawned(id(10));
        held.holdBack(terminated(10));
        held.recordEnded(id(10));
        held.recordEnded(id(10));
        EXPECT_TRUE(held.finish());
        // The first call took in what was held back, so a second one has nothing to report.
        EXPECT_FALSE(held.finish());
    }
    tree.setRowState(id(20), RowPresentationState::pendingSpawned);
    // The ended 10 keeps its place until the thaw, so the list does not shift under the user.
    EXPECT_EQ(tree.frozenOrder(), (IdentityList{id(1), id(10), id(20)}));
    // Two changes are pending, the spawn of 20 and the end of 10; the repeated calls above do not
    // add to the count.
    EXPECT_EQ(tree.pendingStructuralCount(), 2);

    TreePresentation::Thawed thawed = tree.thaw();
    EXPECT_EQ(thawed.ended, (IdentityList{id(10)}));
    EXPECT_TRUE(thawed.effects.frozen);
    EXPECT_TRUE(thawed.effects.rowStates);
    EXPECT_FALSE(tree.isFrozen());
    EXPECT_EQ(tree.pendingStructuralCount(), 0);
    EXPECT_TRUE(tree.rowStates().empty());
    EXPECT_TRUE(tree.frozenOrder().empty());
    EXPECT_EQ(tree.liveOrder({id(10), id(1)}), (IdentityList{id(10), id(1)}));
    EXPECT_EQ(tree.consumeReloadAnimation(), TreeReloadAnimation::unfreeze);

    // A later freeze starts with nothing held back.
    tree.freeze({id(1)});
    EXPECT_TRUE(tree.thaw().ended.empty());
}

}  // namespace
