// Pins, the subtree focus stack, expansion of subtrees and ancestors, and visibility queries.
#include <gtest/gtest.h>

#include <QObject>

#include <vector>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// init(1) ─ a(10) ─ b(20) ─ c(30)
//         │        └ leaf(21)
//         └ z(50)
class ProcessStoreFocusTest : public ::testing::Test {
protected:
    // Freezing on selection is off so that selecting, which leaving a focus also does, keeps the
    // tree live. The counter is connected last, so the setup is not counted and each test starts
    // at 0 notices.
    ProcessStoreFocusTest() {
        store.setFreezeOnSelection(false);
        store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "a"), row(20, 10, "b"), row(21, 10, "leaf"),
                                     row(30, 20, "c"), row(50, 1, "z")}));
        // Starts from nothing expanded, so the tests can list the whole expected set and see
        // exactly which rows an operation added.
        store.setExpandedIdentities({});
        QObject::connect(&store, &ProcessStore::willChange, [this] { ++notices; });
    }

    ProcessStore store;
    int notices = 0;
};

// A pin is a pid together with a start time, so a later process with the same pid does not inherit
// it.
TEST_F(ProcessStoreFocusTest, PinsToggleAndRestoreByFullIdentity) {
    // The three toggles put 10 in, put 20 in and take 20 out again, which leaves 10.
    store.togglePin(id(10));
    store.togglePin(id(20));
    store.togglePin(id(20));
    EXPECT_EQ(store.pinnedIdentities(), IdentitySet{id(10)});
    EXPECT_EQ(store.pinnedRefs(), (std::vector<PinnedProcessRef>{{10, 1000}}));
    // Restoring replaces the set instead of adding to it: the pin on 10 with start time 1000 goes.
    // The repeated {7, 5} collapses into one, and pins are kept although no listed process matches
    // them.
    store.restorePinned({{7, 5}, {7, 5}, {10, 999}});
    EXPECT_EQ(store.pinnedIdentities(), (IdentitySet{id(7, 5), id(10, 999)}));
    // Three toggles and one restore, each announced once; the duplicate entry adds no notice.
    EXPECT_EQ(notices, 4);
}

// Each step is an operation and the focus, stack, selection, animation and scroll request it leaves.
TEST_F(ProcessStoreFocusTest, FocusStackWalk) {
    enum class Op { enter, pop, clear };
    struct Step {
        Op op;
        // Read only for enter; pop and clear leave it empty.
        ProcessIdentity target;
        std::optional<ProcessIdentity> focus;
        IdentityList stack;
        std::optional<ProcessIdentity> selection;
        TreeReloadAnimation animation;
        bool scrollRequest;
    };
    // The steps share one store, so each starts from what the previous one left, and their order
    // matters. Entering a row inside the current focus pushes that focus: 10, 20, 30 gives the
    // stack 10, 20. A pop selects the focus it returns to, as from 30 to 20; with no outer focus
    // left it selects the root it leaves, as with 50. Only leaving focus altogether asks for the
    // userSort animation.
    const Step steps[] = {
        {Op::enter, id(10), id(10), {}, std::nullopt, TreeReloadAnimation::none, false},
        {Op::enter, id(20, 4242), id(20), {id(10)}, std::nullopt, TreeReloadAnimation::none, false},  // same pid
        {Op::enter, id(30), id(30), {id(10), id(20)}, std::nullopt, TreeReloadAnimation::none, false},
        {Op::pop, {}, id(20), {id(10)}, id(20), TreeReloadAnimation::none, true},
        {Op::pop, {}, id(10), {}, id(10), TreeReloadAnimation::none, true},
        {Op::enter, id(50), id(50), {}, id(10), TreeReloadAnimation::none, false},  // outside: a new chain
        {Op::pop, {}, std::nullopt, {}, id(50), TreeReloadAnimation::userSort, true},
        {Op::enter, id(20), id(20), {}, id(50), TreeReloadAnimation::none, false},
        {Op::clear, {}, std::nullopt, {}, id(20), TreeReloadAnimation::userSort, true},
    };
    int index = 0;
    for (const Step &step : steps) {
        switch (step.op) {
        case Op::enter: store.enterSubtreeFocus(step.target); break;
        case Op::pop: store.popSubtreeFocus(); break;
        case Op::clear: store.clearSubtreeFocus(); break;
        }
        EXPECT_EQ(store.focusedIdentity(), step.focus) << "step " << index;
        EXPECT_EQ(store.subtreeFocusStack(), step.stack) << "step " << index;
        EXPECT_EQ(store.selectedIdentity(), step.selection) << "step " << index;
        // Taken in every step, because an animation or scroll request left waiting would show up
        // in the next step's result.
        EXPECT_EQ(store.consumeReloadAnimation(), step.animation) << "step " << index;
        EXPECT_EQ(store.consumePendingFocusPopScrollIntoView(), step.scrollRequest) << "step " << index;
        // The request is gone once consumed, so the outline scrolls once for each pop.
        EXPECT_FALSE(store.peekPendingFocusPopScrollIntoView()) << "step " << index;
        ++index;
    }
    // Leaving the focus on 20 expanded its ancestors, not 20 itself beyond what focusing did.
    EXPECT_TRUE(store.expandedIdentities().contains(id(10)));
    // 1 is never a focus target here and started collapsed, so it is in the set only as an
    // ancestor.
    EXPECT_TRUE(store.expandedIdentities().contains(id(1)));
}

// With no focus there is nothing to pop or clear, and pid 999 is not in the tree, so none of the
// three calls may even announce a change.
TEST_F(ProcessStoreFocusTest, NoOpFocusCallsFireNothing) {
    store.popSubtreeFocus();
    store.clearSubtreeFocus();
    store.enterSubtreeFocus(id(999));
    EXPECT_EQ(notices, 0);
    store.enterSubtreeFocus(id(21));
    EXPECT_FALSE(store.expandedIdentities().contains(id(21)));  // a leaf is not expanded
    EXPECT_EQ(store.focusedProcessName(), QStringLiteral("leaf"));
    // The number of notices that entering takes is not the point, so it is only recorded; entering
    // the same focus again must not add to it.
    const int afterEnter = notices;
    store.enterSubtreeFocus(id(21));
    EXPECT_EQ(notices, afterEnter);
}

// The stack may hold roots that end while a deeper one is still focused. Each poll drops the ended
// ones, so a pop never returns to a process that is gone.
TEST_F(ProcessStoreFocusTest, PopToAnEndedOuterRootLeavesTheFocus) {
    store.enterSubtreeFocus(id(10));
    store.enterSubtreeFocus(id(20));
    store.enterSubtreeFocus(id(30));
    // 20 ends but 30 stays (reparented to 10): the stack keeps only 10 after the poll.
    store.applySnapshot(poll(2, {row(1, 0, "init"), row(10, 1, "a"), row(21, 10, "leaf"), row(30, 10, "c"),
                                 row(50, 1, "z")}, {terminated(20)}));
    EXPECT_EQ(store.subtreeFocusStack(), IdentityList{id(10)});
    store.applySnapshot(poll(3, {row(1, 0, "init"), row(21, 1, "leaf"), row(30, 1, "c"), row(50, 1, "z")},
                        {terminated(10)}));
    EXPECT_TRUE(store.subtreeFocusStack().empty());
    // The stack is empty but 30 is still focused, so this pop leaves focus altogether and selects
    // 30, the root it left.
    store.popSubtreeFocus();
    EXPECT_FALSE(store.focusedIdentity());
    EXPECT_EQ(store.selectedIdentity(), id(30));
}

TEST_F(ProcessStoreFocusTest, ExpandAndCollapseSubtrees) {
    store.expandSubtree(id(10, 77));  // resolved by pid
    // Only rows with children are added: 21 and 30 are leaves and stay out of the set.
    EXPECT_EQ(store.expandedIdentities(), (IdentitySet{id(10), id(20)}));
    EXPECT_TRUE(store.isSubtreeFullyExpanded(id(10)));
    EXPECT_TRUE(store.isSubtreeFullyExpanded(id(21)));       // a leaf
    // Unlike expandSubtree(), this query wants the exact identity, so a wrong start time gives
    // false although pid 10 is fully expanded.
    EXPECT_FALSE(store.isSubtreeFullyExpanded(id(10, 77)));  // not resolved
    EXPECT_FALSE(store.isSubtreeFullyExpanded(id(1)));

    store.setExpandedIdentities({id(10), id(20), id(21), id(50)});
    // Removes 10 itself and everything below it, the stored leaf 21 included; 50 lies outside the
    // subtree and stays.
    store.collapseSubtree(id(10));
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(50)});
}

// While a search result is shown the stored expansion stays as it was; each request waits, resolved, for the
// outline, and is reported as a change of expansion. A blank query is no search.
TEST_F(ProcessStoreFocusTest, SubtreesOpenedOrClosedInASearchWaitForTheOutline) {
    store.setExpandedIdentities({id(10)});
    store.setSearchQuery(QStringLiteral("c"));
    std::vector<ProcessStore::Changes> reported;
    // Connected after the search began, so the list holds only what the three requests report.
    QObject::connect(&store, &ProcessStore::changed, [&](ProcessStore::Changes what) { reported.push_back(what); });
    store.expandSubtree(id(10, 77));  // resolved by pid
    store.collapseSubtree(id(1));
    store.expandSubtree(id(99));  // no such row
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(10)});
    using Request = ProcessStore::SearchSubtreeRequest;
    // Requests come out in the order they were made, true for opening and false for closing. The
    // unknown 99 leaves neither a request nor a report, hence two of each for three calls.
    EXPECT_EQ(store.consumeSearchSubtreeRequests(), (std::vector<Request>{{id(10), true}, {id(1), false}}));
    EXPECT_TRUE(store.consumeSearchSubtreeRequests().empty());
    EXPECT_EQ(reported, (std::vector<ProcessStore::Changes>{ProcessStore::Change::expansion,
                                                            ProcessStore::Change::expansion}));

    store.setSearchQuery(QStringLiteral("  "));
    store.expandSubtree(id(10));
    // With a query of spaces the expansion is stored at once: 10 was there already and 20 is
    // added.
    EXPECT_EQ(store.expandedIdentities(), (IdentitySet{id(10), id(20)}));
    EXPECT_TRUE(store.consumeSearchSubtreeRequests().empty());
}

TEST_F(ProcessStoreFocusTest, VisibleParentFollowsTheDisplayTree) {
    EXPECT_EQ(store.visibleParentIdentity(id(30)), id(20));  // shown even though 20 is collapsed
    EXPECT_FALSE(store.visibleParentIdentity(id(1)));
    // Focusing makes 20 the root of the display tree, so it has no visible parent although its
    // live parent is still 10. It is also expanded by this, which is why 30 is visible below.
    store.enterSubtreeFocus(id(20));
    EXPECT_FALSE(store.visibleParentIdentity(id(20)));
    EXPECT_EQ(store.visibleIdentities(), (IdentityList{id(20), id(30)}));
    EXPECT_FALSE(store.isIdentityVisibleInTree(id(10)));
}

}  // namespace
