// Display tree building: roots, children maps, pre-order, search with ancestors, focus and context flags.
#include <gtest/gtest.h>

#include "../support/ProcessFixtures.h"
#include "Tree/DisplayTreeSnapshotBuilder.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {
namespace {

using testing::id;
using testing::mapOf;
using testing::row;

// Builds display tree snapshots from small hand-made process sets and checks which rows become
// roots, who their children are and in which order the rows are listed. Each test fills the row
// map, the children lists keyed by parent pid and the display order, then calls `build` with an
// optional query, focus and frozen flag. The display order has to be set before the children lists
// are generated, because the sorter reads it. The later tests cover the awkward shapes: missing
// parents, parent loops and pids held by two processes.
struct Tree {
    ProcessMap processes;
    ChildrenByPid children;
    IdentityList order;
    RowStateMap states;

    DisplayTreeSnapshot build(const QString &query = {}, std::optional<ProcessIdentity> focus = std::nullopt,
                              bool frozen = false) const {
        // Revision and version are arbitrary fixed numbers, so a test can see that they reach the
        // snapshot unchanged.
        return DisplayTreeSnapshotBuilder::build({.revision = 3,
                                                  .version = 9,
                                                  .processesByIdentity = processes,
                                                  .rawChildrenByPid = children,
                                                  .displayOrder = order,
                                                  .rowStates = states,
                                                  .searchQuery = query,
                                                  .focusedIdentity = focus,
                                                  .isFrozen = frozen});
    }
};

// 1 → {10 → {100 → {1000}, 101}, 11}, listed in this display order.
Tree sampleTree() {
    Tree t;
    t.processes = mapOf({row(1, 0, "init"), row(10, 1, "session"), row(100, 10, "shell"), row(1000, 100, "needle"),
                         row(101, 10, "sibling"), row(11, 1, "other")});
    t.order = {id(1), id(10), id(100), id(1000), id(101), id(11)};
    // The lambda refers to `t.order`, which must be filled by now; with an empty order the
    // siblings would have no positions to be sorted by.
    t.children = TreeStructure::buildChildren(t.processes, [&](const IdentityList &l) {
        return TreeStructure::sortIdentitiesByPresentationOrder(l, t.order);
    });
    return t;
}

TEST(DisplayTreeSnapshotBuilder, BuildsRootsChildrenParentsAndPreorder) {
    Tree t = sampleTree();
    t.states = {{id(11), RowPresentationState::staleDead}};
    const auto s = t.build();
    EXPECT_EQ(s.revision, 3u);
    EXPECT_EQ(s.version, 9u);
    EXPECT_EQ(s.roots, (IdentityList{id(1)}));
    // The sample's display order is already its pre-order, so the two can be compared directly.
    EXPECT_EQ(s.visiblePreorder, t.order);
    EXPECT_EQ(s.children(std::optional<ProcessIdentity>()), s.roots);
    EXPECT_EQ(s.children(id(10)), (IdentityList{id(100), id(101)}));
    EXPECT_TRUE(s.children(id(1000)).empty());
    EXPECT_EQ(s.children(int32_t{1}), (IdentityList{id(10), id(11)}));
    // Pid 0 stands for the top level, so asking for its children gives the roots, just as asking
    // with no identity does above.
    EXPECT_EQ(s.children(int32_t{0}), (IdentityList{id(1)}));
    // A root has an entry that holds no parent, rather than no entry; `at` would throw if it were
    // missing.
    EXPECT_EQ(s.parentByIdentity.at(id(1)), std::nullopt);
    EXPECT_EQ(s.parentByIdentity.at(id(1000)), id(100));
    EXPECT_EQ(s.summariesByIdentity->size(), 6u);
    EXPECT_EQ(s.rowStatesByIdentity, t.states);
}

TEST(DisplayTreeSnapshotBuilder, SearchAndFocusShapeTheVisibleTree) {
    const Tree t = sampleTree();
    struct Case {
        const char *what;
        const char *query;
        std::optional<ProcessIdentity> focus;
        IdentityList roots;
        IdentityList preorder;
    };
    // For "needle" the match is 1000, and its ancestors 100, 10 and 1 stay so that it can be
    // reached, while 101 and 11 go. With the focus on 10, a search for "other" matches only 11,
    // which lies outside, so the focused row is left alone as the root.
    const std::vector<Case> cases = {
        {"deep match keeps its ancestors only", "needle", std::nullopt, {id(1)}, {id(1), id(10), id(100), id(1000)}},
        {"blank query is the whole tree", "  \n", std::nullopt, {id(1)}, sampleTree().order},
        {"focus without query is the subtree", "", id(10), {id(10)}, {id(10), id(100), id(1000), id(101)}},
        {"focus with a query matching nothing inside", "other", id(10), {id(10)}, {id(10)}},
        {"focus with a match inside", "needle", id(10), {id(10)}, {id(10), id(100), id(1000)}},
        {"focus on a missing row is ignored", "", id(77), {id(1)}, sampleTree().order},
        {"no match", "zzz", std::nullopt, {}, {}},
    };
    for (const auto &c : cases) {
        const auto s = t.build(QString::fromUtf8(c.query), c.focus);
        EXPECT_EQ(s.roots, c.roots) << c.what;
        EXPECT_EQ(s.visiblePreorder, c.preorder) << c.what;
    }
}

TEST(DisplayTreeSnapshotBuilder, EmptyOrderAndFocusedRowEdges) {
    Tree t = sampleTree();
    // Only the order is emptied; the rows and children lists stay. Without a focus, a row absent
    // from the display order is not shown.
    t.order = {};
    const auto empty = t.build();
    EXPECT_TRUE(empty.roots.empty());
    EXPECT_TRUE(empty.childrenByParentPid.empty());
    EXPECT_TRUE(empty.visiblePreorder.empty());
    // The focused row is a root even though the display order does not list it.
    EXPECT_EQ(t.build({}, id(10)).roots, (IdentityList{id(10)}));
}

TEST(DisplayTreeSnapshotBuilder, RowsWithoutVisibleParentAndPidOne) {
    // 5's parent 4 is not visible: a root unless pid 1 is visible.
    Tree withoutInit;
    withoutInit.processes = mapOf({row(5, 4, "five"), row(6, 5, "six")});
    withoutInit.order = {id(5), id(6)};
    // Row 5 is filed under 0 because its parent 4 is not among the processes.
    withoutInit.children = {{5, {id(6)}}, {0, {id(5)}}};
    EXPECT_EQ(withoutInit.build().roots, (IdentityList{id(5)}));

    // During a search for the orphan, pid 1 is invisible: the orphan is a root and still listed under 1.
    Tree orphan;
    orphan.processes = mapOf({row(1, 0, "init"), row(9, 4242, "orphan")});
    orphan.order = {id(1), id(9)};
    orphan.children = {{0, {id(1)}}, {1, {id(9)}}};
    const auto s = orphan.build(QStringLiteral("orphan"));
    EXPECT_EQ(s.roots, (IdentityList{id(9)}));
    // The search hides 1, yet the parent link to it is still recorded: being a root says how the
    // row is shown, not that it has no parent.
    EXPECT_EQ(s.parentByIdentity.at(id(9)), id(1));
    EXPECT_EQ(s.visiblePreorder, (IdentityList{id(9)}));
    const auto all = orphan.build();
    EXPECT_EQ(all.roots, (IdentityList{id(1)}));
    EXPECT_EQ(all.parentByIdentity.at(id(9)), id(1));
}

// Rows that the loop cut leaves without a parent (or under an unshown pid 1) have a shown parent pid: they are
// roots all the same, so each row is shown once and none is lost.
TEST(DisplayTreeSnapshotBuilder, RowsOnParentLoopsAreReachedFromARoot) {
    struct Case {
        const char *what;
        std::vector<ProcessSummary> rows;
        IdentityList order;
        const char *query;
        IdentityList roots;
        IdentityList preorder;
    };
    // In the search case 5 matches and its parent 6 is kept as an ancestor; the walk from 5 goes
    // to 6 and back to 5 without reaching 1, so 1 is hidden and both rows are roots. In the last
    // case 200 names pid 100 as its parent and hangs under the newer holder, started at 2000. The
    // older holder names 200 as its parent, which would close a loop by pid, so it becomes a root
    // of its own.
    const std::vector<Case> cases = {
        {"a loop without pid 1: every row a root",
         {row(2, 4), row(3, 2), row(4, 3)}, {id(3), id(2), id(4)}, "",
         {id(3), id(2), id(4)}, {id(3), id(2), id(4)}},
        {"a loop without pid 1 and a chain into it, whose walks run into the loop",
         {row(2, 3), row(3, 2), row(7, 2), row(8, 7)}, {id(8), id(2), id(3), id(7)}, "",
         {id(8), id(2), id(3), id(7)}, {id(8), id(2), id(3), id(7)}},
        {"a loop under pid 1 found by a search that hides pid 1",
         {row(1, 0, "init"), row(5, 6, "needle"), row(6, 5, "other")}, {id(1), id(5), id(6)}, "needle",
         {id(5), id(6)}, {id(5), id(6)}},
        {"the older holder of a reused pid whose parents lead back to the pid",
         {row(100, 0, "newer", 0, 0, 2000), row(100, 200, "older", 0, 0, 1000), row(200, 100, "parent", 0, 0, 1000)},
         {id(100, 2000), id(200), id(100, 1000)}, "",
         {id(100, 2000), id(100, 1000)}, {id(100, 2000), id(200), id(100, 1000)}},
    };
    for (const auto &c : cases) {
        Tree t;
        t.processes = mapOf(c.rows);
        t.order = c.order;
        // The children lists come from the real builder here instead of being written by hand,
        // because its cutting of parent loops is what leaves these rows without a parent.
        t.children = TreeStructure::buildChildren(t.processes, [&](const IdentityList &l) {
            return TreeStructure::sortIdentitiesByPresentationOrder(l, t.order);
        });
        const auto s = t.build(QString::fromUtf8(c.query));
        EXPECT_EQ(s.roots, c.roots) << c.what;
        EXPECT_EQ(s.visiblePreorder, c.preorder) << c.what;
    }
}

TEST(DisplayTreeSnapshotBuilder, ReusedPidChildrenHangUnderTheNewestHolder) {
    Tree t;
    t.processes = mapOf({row(1, 0, "init"), row(20, 1, "old", 0, 0, 100), row(20, 1, "new", 0, 0, 200),
                         row(30, 20, "child", 0, 0, 300)});
    t.order = {id(1), id(20, 100), id(20, 200), id(30, 300)};
    // The lists are keyed by pid, so both holders of pid 20 point at the same entry. Only the
    // newer one, started at 200, may claim it; otherwise row 30 would appear under both.
    t.children = {{0, {id(1)}}, {1, {id(20, 100), id(20, 200)}}, {20, {id(30, 300)}}};
    const auto s = t.build();
    EXPECT_EQ(s.children(id(20, 200)), (IdentityList{id(30, 300)}));
    EXPECT_TRUE(s.children(id(20, 100)).empty());
    EXPECT_EQ(s.visiblePreorder, (IdentityList{id(1), id(20, 100), id(20, 200), id(30, 300)}));
}

TEST(DisplayTreeSnapshotBuilder, PreorderEndsOnLoopedChildrenMaps) {
    // Starting from 1 the walk visits 2 and then 3. The child of 3 is 2 and the second child of 2
    // is 1, both seen already, so it ends with each row listed once.
    const std::unordered_map<ProcessIdentity, IdentityList> looped = {
        {id(1), {id(2)}}, {id(2), {id(3), id(1)}}, {id(3), {id(2)}}};
    // The return type is spelled out because a lambda would otherwise return the list by value,
    // and the reference handed to the traversal would not be to the list in the map.
    const auto childrenOf = [&looped](const ProcessIdentity &identity) -> const IdentityList & { return looped.at(identity); };
    EXPECT_EQ(DisplayTreeSnapshotBuilder::preorderTraversal({id(1)}, childrenOf), (IdentityList{id(1), id(2), id(3)}));
}

TEST(DisplayTreeSnapshotBuilder, ContextRecordsTheUntrimmedQueryAndFlags) {
    const Tree t = sampleTree();
    const auto a = t.build(QStringLiteral(" "), std::nullopt, true);
    const auto b = t.build(QStringLiteral("  "), std::nullopt, true);
    EXPECT_EQ(a.visiblePreorder, b.visiblePreorder);
    // One blank and two blanks both trim to nothing and show the same rows, but the context keeps
    // the query as typed, so the snapshots differ.
    EXPECT_NE(a.context, b.context);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.context.isFrozen);
    EXPECT_EQ(a.context.searchQuery, QStringLiteral(" "));
    // Equal input gives equal snapshots, so the inequality above comes from the query alone.
    EXPECT_EQ(t.build(), t.build());
}

}  // namespace
}  // namespace quillmoor::core
