// The tree diff engine: its decision ladder, group plans, limits, hover deferral and operation order.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>

#include "../support/ProcessFixtures.h"
#include "DisplayTreeFixtures.h"
#include "PropertySeeds.h"
#include "Diff/TreeDiffEngine.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

using Reason = TreePatchFallbackReason;

// A null `previous` stands for having no earlier tree. `interaction` holds, in order, whether the
// list is scrolling, whether the pointer is over the tree, and the hovered row.
TreeDiff diffOf(const DisplayTreeSnapshot *previous, const DisplayTreeSnapshot &next, const IdentitySet &expanded,
                TreePatchInteractionContext interaction = {}) {
    return TreeDiffEngine::diff(previous, next, expanded, interaction);
}

template <typename Op>
std::vector<Op> opsOf(const TreeDiff &diff) {
    std::vector<Op> out;
    for (const auto &op : diff.operations) {
        if (const auto *typed = std::get_if<Op>(&op)) out.push_back(*typed);
    }
    return out;
}

std::vector<int32_t> range(int32_t from, int32_t count) {
    std::vector<int32_t> pids(static_cast<size_t>(count));
    std::iota(pids.begin(), pids.end(), from);
    return pids;
}

std::vector<int32_t> reversed(std::vector<int32_t> pids) {
    std::reverse(pids.begin(), pids.end());
    return pids;
}

// Both trees hold the same rows, so the context and the scrolling flag alone decide the outcome.
// The cases with two changes fix the precedence: freeze and browse beat a query, focus beats sort,
// and a changed context beats scrolling.
TEST(TreeDiffEngineTest, ContextLadderChoosesTheReason) {
    const auto base = forest({{id(1), std::nullopt}, {id(2), id(1)}}, 7);
    struct Case {
        const char *name;
        void (*change)(DisplayTreeContext &);
        bool scrolling;
        std::optional<Reason> expected;
    };
    const Case cases[] = {
        {"sort direction only", [](DisplayTreeContext &c) { c.sortDirection = TreeSortDirection::ascending; }, false,
         Reason::searchChanged},
        {"sort mode only", [](DisplayTreeContext &c) { c.sortMode = TreeSortMode::name; }, false,
         Reason::searchChanged},
        {"query", [](DisplayTreeContext &c) { c.searchQuery = QStringLiteral("x"); }, false, Reason::searchChanged},
        {"blank query still differs", [](DisplayTreeContext &c) { c.searchQuery = QStringLiteral("  "); }, false,
         Reason::searchChanged},
        {"focus", [](DisplayTreeContext &c) { c.focusedIdentity = id(2); }, false, Reason::subtreeFocusChanged},
        {"focus and sort", [](DisplayTreeContext &c) {
             c.focusedIdentity = id(2);
             c.sortMode = TreeSortMode::pid;
         }, false, Reason::subtreeFocusChanged},
        {"freeze wins over query", [](DisplayTreeContext &c) {
             c.isFrozen = true;
             c.searchQuery = QStringLiteral("x");
         }, false, Reason::freezeTransition},
        {"browse wins over query", [](DisplayTreeContext &c) {
             c.isBrowsingSavedSnapshot = true;
             c.searchQuery = QStringLiteral("x");
         }, false, Reason::browsingModeChanged},
        {"scrolling with a changed context", [](DisplayTreeContext &c) { c.searchQuery = QStringLiteral("x"); },
         true, Reason::searchChanged},
        {"scrolling, same context", [](DisplayTreeContext &) {}, true, Reason::interactionDeferred},
        {"nothing changed", [](DisplayTreeContext &) {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        auto next = forest({{id(1), std::nullopt}, {id(2), id(1)}}, 8);
        c.change(next.context);
        const auto diff = diffOf(&base, next, {id(1)}, {c.scrolling, false, std::nullopt});
        EXPECT_EQ(diff.fromVersion, 7u) << c.name;
        EXPECT_EQ(diff.toVersion, 8u) << c.name;
        EXPECT_EQ(diff.summary.fallbackReason, c.expected) << c.name;
        EXPECT_EQ(diff.requiresFullReload(), c.expected.has_value()) << c.name;
        // A full reload stands alone and carries a zero cost. That includes plain scrolling, where
        // interactionDeferred comes with a reload; the hover test further down expects the same
        // reason without one.
        if (c.expected) {
            EXPECT_EQ(diff.operations, std::vector<TreePatchOperation>{TreePatch::FullReload{*c.expected}}) << c.name;
            EXPECT_EQ(diff.cost, TreePatchCost{}) << c.name;
        }
    }
}

TEST(TreeDiffEngineTest, NoPreviousTreeAndFrozenTreesReloadFully) {
    auto next = group({2, 3}, 5);
    auto diff = diffOf(nullptr, next, {id(1)});
    EXPECT_EQ(diff.fromVersion, 0u);
    EXPECT_EQ(diff.toVersion, 5u);
    EXPECT_EQ(diff.operations, std::vector<TreePatchOperation>{TreePatch::FullReload{Reason::noPreviousSnapshot}});

    // Both trees are frozen, so this is no freeze transition. The result is still a full reload,
    // with its own reason, although the group was reordered and gained row 4.
    auto frozenBefore = group({2, 3}, 5);
    frozenBefore.context.isFrozen = true;
    auto frozenAfter = group({3, 2, 4}, 6);
    frozenAfter.context.isFrozen = true;
    diff = diffOf(&frozenBefore, frozenAfter, {id(1)});
    EXPECT_EQ(diff.summary.fallbackReason, Reason::frozen);
    EXPECT_TRUE(diff.summary.requiresFullReload);
}

// Two different situations must give the same single metrics operation over the new visible rows.
// The cost tells them apart: 3 in its last field for identical trees, 0 where the change is
// hidden.
TEST(TreeDiffEngineTest, EqualGroupsOrCollapsedChangesGiveOneMetricsUpdate) {
    const auto before = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(2)}}, 1);
    struct Case {
        const char *name;
        DisplayTreeSnapshot next;
        TreePatchCost cost;
    };
    auto collapsedChange = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(2)}, {id(4), id(2)}}, 2);
    const Case cases[] = {
        {"identical", forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(2)}}, 2), {0, 0, 0, 0, 0, 3}},
        // Row 2 is collapsed: its new child is not patched, and the plan is empty.
        {"change under a collapsed row", collapsedChange, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Row 1 alone is expanded, so the group under row 2 stays out of the plan even when it
        // gains row 4.
        const auto diff = diffOf(&before, c.next, {id(1)});
        EXPECT_EQ(diff.operations,
                  std::vector<TreePatchOperation>{TreePatch::UpdateVisibleMetrics{c.next.visiblePreorder}})
            << c.name;
        EXPECT_TRUE(diff.summary.isMetricOnly) << c.name;
        EXPECT_FALSE(diff.summary.isOrderOnly) << c.name;
        EXPECT_EQ(diff.cost, c.cost) << c.name;
    }
}

// Indexes refer to the list as the earlier moves left it. From 1,2,3,4, taking 2 from index 1 to 0
// gives 2,1,3,4; 3 from 2 to 1 gives 2,3,1,4; 4 from 3 to 2 gives 2,3,4,1. Moving 1 to the end
// would take a single step, but the greedy walk fills positions from the front and needs three.
TEST(TreeDiffEngineTest, GreedyMovePlanMatchesTheWorkedExample) {
    const auto moves = TreeDiffEngine::planSameParentMoves(id(9), {id(1), id(2), id(3), id(4)},
                                                           {id(2), id(3), id(4), id(1)});
    const std::vector<TreePatchOperation> expected{
        TreePatch::Move{id(2), id(9), 1, id(9), 0},
        TreePatch::Move{id(3), id(9), 2, id(9), 1},
        TreePatch::Move{id(4), id(9), 3, id(9), 2},
    };
    EXPECT_EQ(moves, expected);
    EXPECT_TRUE(TreeDiffEngine::planSameParentMoves(id(9), {id(1)}, {}).empty());
}

// The plan replayed on the old list: each move takes the child at `from` out and puts it at `to`.
std::vector<ProcessIdentity> replayed(std::vector<ProcessIdentity> list, const std::vector<TreePatchOperation> &moves) {
    for (const auto &operation : moves) {
        const auto &move = std::get<TreePatch::Move>(operation);
        const auto from = static_cast<std::ptrdiff_t>(move.fromIndex);
        // An index past the end or a wrong child at `from` gives an empty list. The groups
        // replayed here have at least one child, so that never equals the wanted order and is
        // reported as a fault.
        if (from >= static_cast<std::ptrdiff_t>(list.size()) || list[static_cast<size_t>(from)] != move.identity) {
            return {};
        }
        // The child comes out before it goes back in, so toIndex counts positions in the list
        // without it.
        list.erase(list.begin() + from);
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(move.toIndex), move.identity);
    }
    return list;
}

// Replaying the plan of a group's reorder on the old order must give the new one, and no child that the greedy
// walk finds in place may move (one move per child that does not already come next). `reorder` gets the
// children 1000, 1001, … in their old order.
std::optional<std::string> movePlanFault(size_t size, const std::function<void(std::vector<ProcessIdentity> &)> &reorder) {
    std::vector<ProcessIdentity> before;
    for (size_t i = 0; i < size; ++i) before.push_back(id(static_cast<int32_t>(1000 + i)));
    std::vector<ProcessIdentity> after = before;
    reorder(after);
    const auto moves = TreeDiffEngine::planSameParentMoves(id(9), before, after);
    if (replayed(before, moves) != after) return "the replayed plan does not give the new order";
    size_t expectedMoves = 0;
    std::vector<bool> placed(size, false);
    // This is the lowest old index not yet placed, the child at the front of what remains. It
    // moves forward and never back, so the whole count takes linear time even for 7000 children.
    size_t nextUnplaced = 0;
    for (const ProcessIdentity &identity : after) {
        const auto position = static_cast<size_t>(identity.pid - 1000);
        while (nextUnplaced < size && placed[nextUnplaced]) ++nextUnplaced;
        // For the new order 2,3,4,1 the old indexes are 1,2,3,0. The first three differ from
        // nextUnplaced, which stays 0, so each needs a move; the last matches, giving 3 moves.
        if (position != nextUnplaced) ++expectedMoves;
        placed[position] = true;
    }
    if (moves.size() != expectedMoves) {
        return std::to_string(moves.size()) + " moves where the greedy walk makes " + std::to_string(expectedMoves);
    }
    return std::nullopt;
}

// The reorder is a std::function, not a function pointer, because the random cases capture their
// generator.
struct ReorderCase {
    const char *name;
    size_t size;
    std::function<void(std::vector<ProcessIdentity> &)> reorder;
};

// Groups of every size and kind of reorder, the wide ones like a shell's thousands of jobs.
TEST(TreeDiffEngineTest, MovePlansOfWideGroupsReplayToTheNewOrder) {
    const std::vector<ReorderCase> cases = {
        {"unchanged", 7000, [](auto &) {}},
        {"one child to the front", 7000, [](auto &l) { std::rotate(l.begin(), l.end() - 1, l.end()); }},
        {"first child to the back", 7000, [](auto &l) { std::rotate(l.begin(), l.begin() + 1, l.end()); }},
        {"reversed", 3000, [](auto &l) { std::reverse(l.begin(), l.end()); }},
        {"two children", 2, [](auto &l) { std::swap(l[0], l[1]); }},
    };
    for (const ReorderCase &c : cases) {
        if (auto fault = movePlanFault(c.size, c.reorder)) ADD_FAILURE() << c.name << ": " << *fault;
    }
}

// Seeds that once failed; they run first.
const std::vector<uint32_t> kMovePlanRegressionSeeds{};

TEST(TreeDiffEngineTest, MovePlansOfRandomReordersReplayToTheNewOrder) {
    for (uint32_t seed : quillmoor::testing::propertySeeds(kMovePlanRegressionSeeds, 11, 4)) {
        // One generator per seed serves the cases in turn. The two small sizes are drawn while the
        // vector is built, before any reorder runs, so adding, removing or reordering cases
        // changes what a recorded seed reproduces.
        std::mt19937 random(seed);
        const std::vector<ReorderCase> cases = {
            {"a few swaps", 7000,
             [&](auto &l) {
                 for (int k = 0; k < 20; ++k) std::swap(l[random() % l.size()], l[random() % l.size()]);
             }},
            {"shuffled", 5000, [&](auto &l) { std::shuffle(l.begin(), l.end(), random); }},
            {"small group shuffled", 1 + random() % 40, [&](auto &l) { std::shuffle(l.begin(), l.end(), random); }},
            {"small group, one child moved", 1 + random() % 40,
             [&](auto &l) {
                 const auto from = l.begin() + static_cast<std::ptrdiff_t>(random() % l.size());
                 const auto to = l.begin() + static_cast<std::ptrdiff_t>(random() % l.size());
                 // The direction decides which neighbours shift. With children 0 to 4, moving
                 // index 1 to 3 rotates 1,2,3 into 2,3,1 and gives 0,2,3,1,4. Going back, the rows
                 // between shift right instead, and equal positions change nothing.
                 if (from < to) {
                     std::rotate(from, from + 1, to + 1);
                 } else {
                     std::rotate(to, from, from + 1);
                 }
             }},
        };
        for (const ReorderCase &c : cases) {
            if (auto fault = movePlanFault(c.size, c.reorder)) {
                ADD_FAILURE() << "seed " << seed << ", " << c.name << " (" << c.size << " children): " << *fault
                              << " (add the seed to kMovePlanRegressionSeeds)";
            }
        }
    }
}

// Reversing n children takes n - 1 moves. With 14 children the 13 moves are kept while only the
// order changed, but give way to one subtree reload once a row also appears elsewhere. With 13
// children the 12 moves are kept even then.
TEST(TreeDiffEngineTest, ReversedGroupsCollapseIntoSubtreeReloadsOnlyOutsideOrderOnlyDiffs) {
    struct Case {
        const char *name;
        int32_t groupSize;
        bool extraRootAppears;  // makes the visible sets differ, so the diff is not order-only
        int64_t expectedMoves;
        bool expectSubtreeReload;
    };
    const Case cases[] = {
        {"14 reversed, order only", 14, false, 13, false},
        {"14 reversed, a row appears elsewhere", 14, true, 0, true},
        {"13 reversed, a row appears elsewhere", 13, true, 12, false},
    };
    for (const Case &c : cases) {
        auto before = group(range(10, c.groupSize), 1);
        auto next = group(reversed(range(10, c.groupSize)), 2);
        if (c.extraRootAppears) {
            before = forest([&] {
                std::vector<ForestRow> rows{{id(1), std::nullopt}};
                for (int32_t pid : range(10, c.groupSize)) rows.push_back({id(pid), id(1)});
                return rows;
            }(), 1);
            std::vector<ForestRow> rows{{id(1), std::nullopt}};
            for (int32_t pid : reversed(range(10, c.groupSize))) rows.push_back({id(pid), id(1)});
            rows.push_back({id(500), std::nullopt});
            next = forest(rows, 2);
        }
        const auto diff = diffOf(&before, next, {id(1)});
        EXPECT_EQ(diff.summary.moveCount, c.expectedMoves) << c.name;
        const auto reloads = opsOf<TreePatch::ReloadSubtree>(diff);
        EXPECT_EQ(reloads.size(), c.expectSubtreeReload ? 1u : 0u) << c.name;
        if (c.expectSubtreeReload) {
            EXPECT_EQ(reloads[0].parent, OptionalParent(id(1))) << c.name;
            EXPECT_EQ(diff.summary.reloadRowCount, 14) << c.name;
            EXPECT_EQ(diff.cost.moveCount, 0) << c.name;
        }
        EXPECT_EQ(diff.summary.isOrderOnly, !c.extraRootAppears) << c.name;
    }
}

// One group under each root g = 1, 2, ... with sizes[g - 1] children, optionally rotated by one (n - 1 moves).
DisplayTreeSnapshot manyGroups(const std::vector<int32_t> &sizes, bool rotate, bool extraRoot, uint64_t version) {
    std::vector<ForestRow> rows;
    for (int32_t g = 1; g <= static_cast<int32_t>(sizes.size()); ++g) {
        rows.push_back({id(g), std::nullopt});
        // Children of root g start at 1000 * g, so root 1 gets 1000, 1001 and root 2 gets 2000,
        // 2001. Pids stay unique while there are fewer than 1000 roots and at most 1000 children
        // in a group.
        auto pids = range(1000 * g, sizes[static_cast<size_t>(g - 1)]);
        // Rotating 1000,1001,1002 gives 1001,1002,1000, which the greedy walk reaches in two
        // moves. The group needs at least one child, since begin() + 1 is invalid on an empty
        // vector.
        if (rotate) std::rotate(pids.begin(), pids.begin() + 1, pids.end());
        for (int32_t pid : pids) rows.push_back({id(pid), id(g)});
    }
    if (extraRoot) rows.push_back({id(999999), std::nullopt});
    return forest(rows, version);
}

IdentitySet allExpanded(const DisplayTreeSnapshot &tree) {
    return IdentitySet(tree.visiblePreorder.begin(), tree.visiblePreorder.end());
}

// Four groups of 11 rotate in 4 * 10 = 40 moves, which still passes; one group of 12 makes it 41,
// which does not. Separately, 25 changed groups pass and 26 do not. Neither limit stops an
// order-only diff.
TEST(TreeDiffEngineTest, LimitsOnMovesAndGroups) {
    struct Case {
        const char *name;
        std::vector<int32_t> sizes;
        bool extraRoot;  // a new root row: the visible sets differ, so the diff is not order-only
        bool expectTooMany;
    };
    // The 25 rotated pairs take just 25 moves, so the 26-group case fails on the number of groups
    // alone. No group has more than 12 children, or 11 moves, which keeps each below the point
    // where it would become a subtree reload.
    const Case cases[] = {
        {"40 moves", {11, 11, 11, 11}, true, false},
        {"41 moves", {11, 11, 11, 12}, true, true},
        {"41 moves, order only", {11, 11, 11, 12}, false, false},
        {"25 groups", std::vector<int32_t>(24, 2), true, false},  // 24 rotated groups and the root level
        {"26 groups", std::vector<int32_t>(25, 2), true, true},
        {"26 groups, order only", std::vector<int32_t>(26, 2), false, false},
    };
    for (const Case &c : cases) {
        const auto before = manyGroups(c.sizes, false, false, 1);
        const auto next = manyGroups(c.sizes, true, c.extraRoot, 2);
        const auto diff = diffOf(&before, next, allExpanded(next));
        EXPECT_EQ(diff.summary.fallbackReason == Reason::tooManyOperations, c.expectTooMany) << c.name;
        if (c.expectTooMany) {
            EXPECT_EQ(diff.cost, TreePatchCost{}) << c.name;
        } else {
            EXPECT_TRUE(opsOf<TreePatch::ReloadSubtree>(diff).empty()) << c.name;
            EXPECT_EQ(diff.summary.isOrderOnly, !c.extraRoot) << c.name;
        }
    }
}

// Row 4 goes from parent 2 to parent 3. The removal index counts in the old group and the
// insertion index in the new one, both 0 here. The removal comes first, so a view applying the
// list in order never holds the row twice.
TEST(TreeDiffEngineTest, ReparentedRowsAreRemovedAndInsertedNeverMovedAcrossGroups) {
    const auto before = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(4), id(2)}}, 1);
    const auto next = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(4), id(3)}}, 2);
    const auto diff = diffOf(&before, next, {id(1), id(2), id(3)});
    const std::vector<TreePatchOperation> expected{
        TreePatch::Remove{id(2), {0}, {id(4)}},
        TreePatch::Insert{id(3), {0}, {id(4)}},
        TreePatch::UpdateVisibleMetrics{next.visiblePreorder},
    };
    EXPECT_EQ(diff.operations, expected);
    EXPECT_EQ(diff.summary.insertCount, 1);
    EXPECT_EQ(diff.summary.removeCount, 1);
    EXPECT_FALSE(diff.summary.isOrderOnly);
    EXPECT_FALSE(diff.summary.isMetricOnly);
}

// As a plain reorder of the root level this would be one move. With row 5's recorded parent
// changed, it is removed at its old index 1 and inserted at its new index 2 instead.
TEST(TreeDiffEngineTest, RootListedUnderAnotherParentIsReinsertedAtTheRootLevel) {
    const auto before = forest({{id(1), std::nullopt}, {id(5), std::nullopt}, {id(6), std::nullopt}}, 1);
    auto next = forest({{id(1), std::nullopt}, {id(6), std::nullopt}, {id(5), std::nullopt}}, 2);
    // Row 5 stays a root but is now also listed under row 1 (the orphan case of a search).
    next.childrenByParentPid[1] = {id(5)};
    next.parentByIdentity[id(5)] = id(1);
    const auto diff = diffOf(&before, next, {});
    const std::vector<TreePatchOperation> expected{
        TreePatch::Remove{std::nullopt, {1}, {id(5)}},
        TreePatch::Insert{std::nullopt, {2}, {id(5)}},
        TreePatch::UpdateVisibleMetrics{next.visiblePreorder},
    };
    EXPECT_EQ(diff.operations, expected);
}

TEST(TreeDiffEngineTest, HoverOverAChangedGroupHoldsTheWholeStructuralUpdate) {
    // Root level: 10 and 11 swap; group of 1: 2 and 3 swap; row 50 appears under 1 in the second case;
    // in the third, row 3 moves from 1 to root 10 (a removal in one group, an insertion in another).
    const auto before = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(10), std::nullopt},
                                {id(11), std::nullopt}},
                               1);
    const auto swapped = forest({{id(1), std::nullopt}, {id(3), id(1)}, {id(2), id(1)}, {id(11), std::nullopt},
                                 {id(10), std::nullopt}},
                                2);
    const auto withSpawn = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(3), id(1)}, {id(50), id(1)},
                                   {id(11), std::nullopt}, {id(10), std::nullopt}},
                                  2);
    const auto reparented = forest({{id(1), std::nullopt}, {id(2), id(1)}, {id(10), std::nullopt},
                                    {id(3), id(10)}, {id(11), std::nullopt}},
                                   2);
    // Root 10 must be expanded for row 3's arrival under it to count as an insertion.
    const IdentitySet expanded{id(1), id(10)};
    // A held diff still refreshes metrics. Comparing with a summary that has nothing set but the
    // reason shows that its counts stayed at their defaults. Unlike a deferral by scrolling, it
    // asks for no full reload.
    const auto expectHeld = [](const TreeDiff &diff, const DisplayTreeSnapshot &next) {
        EXPECT_EQ(diff.operations,
                  std::vector<TreePatchOperation>{TreePatch::UpdateVisibleMetrics{next.visiblePreorder}});
        TreeDiffSummary held;
        held.fallbackReason = Reason::interactionDeferred;
        EXPECT_EQ(diff.summary, held);
        EXPECT_FALSE(diff.requiresFullReload());
    };

    // Pointer over a root row while the root level changes: nothing structural is applied, not even group 1.
    auto diff = diffOf(&before, swapped, expanded, {false, true, id(10)});
    expectHeld(diff, swapped);
    // The cost still counts the held work: one move for the root swap and one for group 1.
    EXPECT_EQ(diff.cost.moveCount, 2);

    // The same hover without the pointer over the tree holds nothing.
    diff = diffOf(&before, swapped, expanded, {false, false, id(10)});
    EXPECT_EQ(diff.summary.moveCount, 2);
    EXPECT_FALSE(diff.summary.fallbackReason.has_value());

    // An insertion in the hovered group is held with the rest; the summary counts nothing that was held.
    diff = diffOf(&before, withSpawn, expanded, {false, true, id(2)});
    expectHeld(diff, withSpawn);
    EXPECT_EQ(diff.cost.insertCount, 1);

    // A row reparented out of the hovered group keeps its removal and insertion together: both are held.
    diff = diffOf(&before, reparented, expanded, {false, true, id(2)});
    expectHeld(diff, reparented);

    // Hovering a row whose group is unchanged holds nothing.
    diff = diffOf(&before, reparented, expanded, {false, true, id(11)});
    EXPECT_EQ(diff.summary.removeCount, 1);
    EXPECT_EQ(diff.summary.insertCount, 1);
    EXPECT_FALSE(diff.summary.fallbackReason.has_value());
    diff = diffOf(&before, swapped, IdentitySet{}, {false, true, id(2)});
    EXPECT_EQ(diff.summary.moveCount, 1);  // group 1 is collapsed, so only the root level changes
    EXPECT_TRUE(diff.summary.isOrderOnly);

    // Hovering a row that is in neither tree holds nothing.
    diff = diffOf(&before, withSpawn, expanded, {false, true, id(777)});
    EXPECT_EQ(diff.summary.insertCount, 1);
    EXPECT_EQ(diff.summary.moveCount, 1);
}

TEST(TreeDiffEngineTest, OperationsAreOrderedForApplication) {
    // Parent order is by pid: group 1 (remove + insert + move), group 2 (14 moves, reloaded), root level.
    std::vector<ForestRow> beforeRows{{id(1), std::nullopt}, {id(2), std::nullopt}, {id(3), std::nullopt}};
    // At the root level 3 goes, 4 comes and 2 moves ahead of 1. In group 1, 12 goes, 13 comes and
    // 11 moves ahead of 10. Each of these two groups therefore yields one removal, one insertion
    // and one move.
    std::vector<ForestRow> nextRows{{id(2), std::nullopt}, {id(1), std::nullopt}, {id(4), std::nullopt}};
    for (int32_t pid : {10, 11, 12}) beforeRows.push_back({id(pid), id(1)});
    for (int32_t pid : {13, 11, 10}) nextRows.push_back({id(pid), id(1)});
    // Rows also appear and vanish in this diff, so it is not order-only, and the reversal of 14
    // children becomes a subtree reload.
    for (int32_t pid : range(100, 14)) beforeRows.push_back({id(pid), id(2)});
    for (int32_t pid : reversed(range(100, 14))) nextRows.push_back({id(pid), id(2)});
    const auto before = forest(beforeRows, 1);
    const auto next = forest(nextRows, 2);
    const auto diff = diffOf(&before, next, {id(1), id(2)});

    std::vector<size_t> kinds;
    for (const auto &op : diff.operations) kinds.push_back(op.index());
    // These are the positions of the alternatives in the operation variant, so reordering the
    // variant's types means changing them here too.
    const size_t kRemove = 3, kInsert = 2, kMove = 4, kReloadSubtree = 5, kUpdate = 0;
    // Removals and insertions precede moves, so moves start from a group that already has its
    // final members. The metrics refresh comes last, when the rows are in place.
    const std::vector<size_t> expectedKinds{kRemove, kRemove, kInsert, kInsert, kMove, kMove, kReloadSubtree, kUpdate};
    EXPECT_EQ(kinds, expectedKinds);
    // Within a class, the root level comes first.
    EXPECT_EQ(std::get<TreePatch::Remove>(diff.operations[0]).parent, OptionalParent());
    EXPECT_EQ(std::get<TreePatch::Remove>(diff.operations[1]).parent, OptionalParent(id(1)));
    EXPECT_EQ(diff.summary.reloadRowCount, 14);
    EXPECT_EQ(diff.cost.affectedSiblingGroupCount, 3);
    // With the operations above this comes to 2 + 2 + 2 + 14 = 20.
    EXPECT_EQ(diff.cost.estimatedVisibleRowTouches,
              diff.cost.insertCount + diff.cost.removeCount + diff.cost.moveCount + diff.cost.reloadRowCount);
}

}  // namespace
