// Freezing: held-back structure, marks, reconciliation on unfreezing (pid reuse included) and selection.
#include <gtest/gtest.h>

#include <QObject>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

class ProcessStoreFreezingTest : public ::testing::Test {
protected:
    // The counter is connected before the first poll, so notices is not 0 when a test begins.
    // Tests compare it with a value they took themselves.
    ProcessStoreFreezingTest() {
        store.setFreezeOnSelection(false);
        QObject::connect(&store, &ProcessStore::willChange, [this] { ++notices; });
        store.applySnapshot(poll(1, base()));
    }

    // Two children of 1 and one grandchild, 12 under 10. Returned by value, so each case can add
    // or remove rows without touching the others.
    static std::vector<ProcessSummary> base() {
        return {row(1, 0, "init", 1), row(10, 1, "a", 30), row(11, 1, "b", 20), row(12, 10, "c", 10)};
    }

    std::optional<RowPresentationState> stateOf(const ProcessIdentity &identity) const {
        const auto it = store.rowStates().find(identity);
        return it == store.rowStates().end() ? std::nullopt : std::optional(it->second);
    }

    ProcessStore store;
    int notices = 0;
};

// A second setFrozen(true) must not capture the order again or announce anything.
TEST_F(ProcessStoreFreezingTest, FreezingTwiceChangesNothingAndToggleReturns) {
    store.setFrozen(true);
    // Held as a copy, so the later comparison is with the order as it was at the first freeze.
    const IdentityList frozenOrder = store.frozenDisplayOrder();
    EXPECT_EQ(frozenOrder.size(), 4u);
    const int before = notices;
    store.setFrozen(true);
    EXPECT_EQ(notices, before);
    EXPECT_EQ(store.frozenDisplayOrder(), frozenOrder);
    EXPECT_TRUE(store.currentDisplayTreeSnapshot()->context.isFrozen);

    store.toggleFreeze();
    EXPECT_FALSE(store.isFrozen());
    EXPECT_TRUE(store.frozenDisplayOrder().empty());
    // The animation can be taken once: the first call returns unfreeze and resets it, so the
    // second finds none.
    EXPECT_EQ(store.consumeReloadAnimation(), TreeReloadAnimation::unfreeze);
    EXPECT_EQ(store.consumeReloadAnimation(), TreeReloadAnimation::none);
}

// Each case: one frozen poll after freezing the base tree, what it leaves while frozen, and after unfreezing.
TEST_F(ProcessStoreFreezingTest, FrozenPollsAndReconciliation) {
    struct Case {
        const char *name;
        std::vector<ProcessSummary> rows;
        std::vector<ProcessMutation> mutations;
        // Counts structural mutations, not rows: a spawn reported twice counts 2, a spawn and an
        // end of the same pid count 2, and a metric update counts 0.
        int64_t pendingCount;
        std::vector<std::pair<ProcessIdentity, RowPresentationState>> marks;
        // Only what follows the four base rows. Ended rows keep their place in the frozen order,
        // so the tail stays empty when 11 ends.
        std::vector<ProcessIdentity> frozenTail;  // identities appended to the frozen order
        std::vector<ProcessIdentity> liveAfterUnfreeze;
    };
    auto withRow = [](std::vector<ProcessSummary> rows, ProcessSummary extra) {
        rows.push_back(std::move(extra));
        return rows;
    };
    auto without = [](std::vector<ProcessSummary> rows, int32_t pid) {
        std::erase_if(rows, [pid](const ProcessSummary &r) { return r.identity.pid == pid; });
        return rows;
    };
    // In the reuse case two identities share pid 11 and differ only in start time. While frozen
    // both are present, one marked staleDead and one pendingSpawned; unfreezing removes the first
    // and keeps id(11, 5000). Anything keyed by pid alone would mix them up.
    const std::vector<Case> cases = {
        {"spawn joins the end, marked and listed under its parent", withRow(base(), row(20, 10, "new", 50)),
         {spawned(20, 10), spawned(20, 10)}, 2, {{id(20), RowPresentationState::pendingSpawned}}, {id(20)},
         {id(1), id(10), id(11), id(12), id(20)}},
        {"an ended row stays marked until unfreezing", without(base(), 11), {terminated(11)}, 1,
         {{id(11), RowPresentationState::staleDead}}, {}, {id(1), id(10), id(12)}},
        {"reparent and status changes are counted", base(),
         {mutation(ProcessMutationKind::reparented, 12, 1), mutation(ProcessMutationKind::statusChanged, 10)}, 2,
         {}, {}, {id(1), id(10), id(11), id(12)}},
        {"metric updates are not counted", base(), {metric(10, 99)}, 0, {}, {}, {id(1), id(10), id(11), id(12)}},
        // The kernel reused pid 11 for a new process within the freeze: the ended row goes, the new one stays.
        {"a reused pid keeps the new process", withRow(without(base(), 11), row(11, 1, "reuse", 5, 0, 5000)),
         {spawned(11, 1), terminated(11)}, 2,
         {{id(11), RowPresentationState::staleDead}, {id(11, 5000), RowPresentationState::pendingSpawned}},
         {id(11, 5000)}, {id(1), id(10), id(11, 5000), id(12)}},
    };
    for (const Case &c : cases) {
        // A store of its own for each case, since marks, counts and appended rows of one case
        // would otherwise carry over into the next.
        ProcessStore s;
        s.setFreezeOnSelection(false);
        s.applySnapshot(poll(1, base()));
        s.setFrozen(true);
        s.applySnapshot(poll(2, c.rows, c.mutations));
        EXPECT_EQ(s.pendingStructuralCount(), c.pendingCount) << c.name;
        // Compared as maps, so the order of the marks in the table does not matter and an extra
        // mark fails.
        RowStateMap expectedMarks(c.marks.begin(), c.marks.end());
        EXPECT_EQ(s.rowStates(), expectedMarks) << c.name;
        const IdentityList &order = s.frozenDisplayOrder();
        // Skips the four base rows, which relies on the order never getting shorter while frozen,
        // even when a row has ended.
        EXPECT_EQ(IdentityList(order.begin() + 4, order.end()), c.frozenTail) << c.name;
        for (const auto &identity : c.frozenTail) {
            const auto &siblings = s.liveChildrenByParent().at(s.liveProcessesByIdentity().at(identity).ppid);
            // Exactly one entry under the parent: the first case reports the spawn of 20 twice,
            // and the second report must not list it again.
            EXPECT_EQ(std::count(siblings.begin(), siblings.end(), identity), 1) << c.name;
        }
        // Frozen rows keep their places in the displayed tree.
        EXPECT_EQ(IdentityList(s.currentDisplayTreeSnapshot()->visiblePreorder.begin(),
                               s.currentDisplayTreeSnapshot()->visiblePreorder.begin() + 1),
                  IdentityList{id(1)})
            << c.name;

        // Reconciliation happens here with no further poll: the store has to drop the ended rows
        // and keep the new ones from what it gathered while frozen.
        s.setFrozen(false);
        EXPECT_TRUE(s.rowStates().empty()) << c.name;
        EXPECT_EQ(s.pendingStructuralCount(), 0) << c.name;
        IdentityList live;
        for (const auto &entry : s.liveProcessesByIdentity()) live.push_back(entry.first);
        // Sorted by pid and then start time, so the comparison does not depend on the iteration
        // order of the map.
        std::sort(live.begin(), live.end(), [](const ProcessIdentity &a, const ProcessIdentity &b) {
            return a.pid != b.pid ? a.pid < b.pid : a.startTimeUnixMs < b.startTimeUnixMs;
        });
        EXPECT_EQ(live, c.liveAfterUnfreeze) << c.name;
    }
}

TEST_F(ProcessStoreFreezingTest, FrozenMetricUpdateChangesOnlyTheThreeFiguresOfTheReportedProcess) {
    store.setFrozen(true);
    // Pid 12 ended and was reused within the freeze; a metric update for pid 12 belongs to the new process.
    auto rows = base();
    // base() lists pid 12 last, so this removes exactly that row.
    rows.pop_back();
    store.applySnapshot(poll(2, rows, {terminated(12)}));
    // The same pid under another parent and with start time 7000, hence a different identity from
    // the row that ended.
    rows.push_back(row(12, 1, "reuse", 0, 0, 7000));
    store.applySnapshot(poll(3, rows, {spawned(12, 1)}));
    // Changed only in the row, with no statusChanged mutation, so the status checked below must
    // have come from the poll's row list.
    rows.back().status = ProcessStatus::zombie;
    store.applySnapshot(poll(4, rows, {metric(12, 42, 4096)}));
    const auto &live = store.liveProcessesByIdentity();
    // The ended row keeps its 10 from the base poll; the update of 42 for pid 12 must not reach
    // it.
    EXPECT_EQ(live.at(id(12)).cpuPercent, 10);
    EXPECT_EQ(live.at(id(12, 7000)).cpuPercent, 0);  // the frozen order's rows are replaced by the poll's
    EXPECT_EQ(live.at(id(12, 7000)).status, ProcessStatus::zombie);
    EXPECT_EQ(store.rowStates().at(id(12)), RowPresentationState::staleDead);
    EXPECT_EQ(store.rowStates().at(id(12, 7000)), RowPresentationState::pendingSpawned);
}

TEST_F(ProcessStoreFreezingTest, SelectionFreezesAndClearsThePreviousRowsMark) {
    store.setFreezeOnSelection(true);
    const int before = notices;
    store.select(std::nullopt);
    // Selecting nothing when nothing was selected still announces once, but does not freeze: that
    // takes an actual identity.
    EXPECT_EQ(notices, before + 1);
    EXPECT_FALSE(store.isFrozen());

    store.select(id(11));
    EXPECT_TRUE(store.isFrozen());
    // 11 is missing from this poll, but the tree is frozen and 11 is selected, so its row stays
    // and is marked as ended.
    store.applySnapshot(poll(2, {row(1, 0), row(10, 1), row(12, 10)}, {terminated(11)}));
    EXPECT_EQ(store.rowStates().at(id(11)), RowPresentationState::staleDead);
    store.select(id(10));
    // Moving the selection clears the mark at once, without waiting for the tree to be unfrozen.
    EXPECT_FALSE(store.rowStates().contains(id(11)));
    EXPECT_FALSE(store.inspectorStaleSummary());

    ProcessStore s;
    s.setFreezeOnSelection(false);
    s.select(id(1));
    EXPECT_FALSE(s.isFrozen());
}

// Here the tree stays live, so the ended row is kept by the selection alone and not by a freeze.
TEST_F(ProcessStoreFreezingTest, InspectorKeepsTheEndedSelection) {
    store.select(id(11));
    store.applySnapshot(poll(2, {row(1, 0), row(10, 1), row(12, 10)}, {terminated(11)}));
    ASSERT_TRUE(store.inspectorSummary(id(11)));
    // Poll 2 has no row for 11, so the name can only come from the row kept from the first poll.
    EXPECT_EQ(store.inspectorSummary(id(11))->name, QStringLiteral("b"));
    EXPECT_EQ(store.rowStates().at(id(11)), RowPresentationState::staleDead);
    store.applySnapshot(poll(3, {row(1, 0), row(10, 1), row(12, 10)}));
    // Held as long as it is selected and not just for one poll: this poll no longer mentions 11,
    // not even as ended.
    EXPECT_TRUE(store.inspectorSummary(id(11)));
    store.select(id(10));
    EXPECT_FALSE(store.inspectorSummary(id(11)));
    // Without an identity there is no summary, and the current selection, 10, is not used in its
    // place.
    EXPECT_FALSE(store.inspectorSummary(std::nullopt));
}

}  // namespace
