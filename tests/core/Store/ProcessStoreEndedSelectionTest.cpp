// A selected process that ends keeps what the inspector showed of it alive: its row, subtree figures and
// histories, even when a poll caught it as a zombie on its way out; a row the outline still shows after its
// process ended keeps its own last subtree figures, and those of its last living poll when a poll caught it as a
// zombie.
#include <gtest/gtest.h>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

constexpr uint64_t kMiB = 1 << 20;

ProcessSummary app(double cpu) {
    ProcessSummary r = row(20, 1, "app", cpu, 8 * kMiB);
    r.executablePath = QStringLiteral("/usr/bin/app");
    r.iconURI = QStringLiteral("file:///icons/app.png");
    return r;
}

// What /proc shows of a process that has exited and waits for its parent: no executable, no memory.
ProcessSummary zombieApp() {
    ProcessSummary r = row(20, 1, "app", 0, 0);
    r.status = ProcessStatus::zombie;
    return r;
}

ProcessSummary helper() { return row(21, 20, "helper", 0, 2 * kMiB); }

ProcessMutation statusChanged(int32_t pid, ProcessStatus status) {
    ProcessMutation change = mutation(ProcessMutationKind::statusChanged, pid);
    change.status = rawValue(status);
    return change;
}

TEST(ProcessStoreEndedSelectionTest, AnEndedSelectionKeepsItsLivingFiguresAndHistories) {
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "live");
        ProcessStore store;
        store.setFreezeOnSelection(false);
        store.applySnapshot(poll(1, {row(1, 0, "init"), app(10), helper()}));
        store.select(id(20));
        store.applySnapshot(poll(2, {row(1, 0, "init"), app(20), helper()}));
        store.applySnapshot(poll(3, {row(1, 0, "init"), app(30), helper()}));
        if (frozen) store.setFrozen(true);
        // Its helper goes first; the poll after catches the app itself as a zombie, the next one not at all.
        store.applySnapshot(poll(4, {row(1, 0, "init"), zombieApp()}, {terminated(21)}));
        store.applySnapshot(poll(5, {row(1, 0, "init")}, {terminated(20)}));
        store.applySnapshot(poll(6, {row(1, 0, "init")}));

        const std::optional<ProcessSummary> shown = store.inspectorSummary(id(20));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, ProcessStatus::sleeping);
        EXPECT_EQ(shown->executablePath, QStringLiteral("/usr/bin/app"));
        EXPECT_EQ(shown->iconURI, QStringLiteral("file:///icons/app.png"));
        EXPECT_EQ(shown->rssBytes, 8 * kMiB);
        EXPECT_EQ(shown->cpuPercent, 30);
        EXPECT_EQ(store.rowStates().at(id(20)), RowPresentationState::staleDead);
        EXPECT_EQ(store.treeRSSBytes(id(20)), 10 * kMiB);
        EXPECT_EQ(store.treeCPUPercent(id(20)), 30);
        EXPECT_EQ(store.descendantCount(id(20)), 1);
        // Frozen polls record no samples: both ways the charts end where the process was last alive.
        EXPECT_EQ(store.cpuHistory(id(20)), (std::vector<double>{10, 20, 30}));
        EXPECT_EQ(store.rssHistory(id(20)), (std::vector<double>(3, 10.0 * kMiB)));

        // Another selection lets them go (a frozen tree still shows the ended row itself).
        store.select(id(1));
        if (!frozen) {
            EXPECT_FALSE(store.inspectorSummary(id(20)));
            EXPECT_TRUE(store.cpuHistory(id(20)).empty());
            EXPECT_EQ(store.treeRSSBytes(id(20)), 0u);
        }
    }
}

TEST(ProcessStoreEndedSelectionTest, ASelectionThatEndsBeforeAnyLivingPollKeepsWhatItHad) {
    ProcessStore store;
    store.setFreezeOnSelection(false);
    store.applySnapshot(poll(1, {row(1, 0, "init"), zombieApp()}));
    store.select(id(20));
    store.applySnapshot(poll(2, {row(1, 0, "init")}, {terminated(20)}));
    ASSERT_TRUE(store.inspectorSummary(id(20)));
    EXPECT_EQ(store.inspectorSummary(id(20))->status, ProcessStatus::zombie);
    EXPECT_EQ(store.treeRSSBytes(id(20)), 0u);
}

// A row held on screen under the pointer after its process ended: the store has no figures for it any more,
// so the row's own last subtree figures stand; a live row shows the store's.
TEST(ProcessStoreEndedSelectionTest, AHeldRowKeepsItsOwnLastSubtreeFigures) {
    ProcessStore store;
    store.setFreezeOnSelection(false);
    ProcessSummary held = app(30);
    held.treeCPUPercent = 42;
    held.treeRSSBytes = 10 * kMiB;
    held.treeGPUPercent = 3;
    store.applySnapshot(poll(1, {row(1, 0, "init", 1, kMiB), held, helper()}));
    const ProcessSummary init = store.liveProcessesByIdentity().at(id(1));
    store.applySnapshot(poll(2, {row(1, 0, "init", 1, kMiB)}, {terminated(20), terminated(21)}));

    EXPECT_EQ(store.treeCPUPercent(held), 42);
    EXPECT_EQ(store.treeRSSBytes(held), 10 * kMiB);
    EXPECT_EQ(store.treeGPUPercent(held), 3);
    EXPECT_EQ(store.treeRSSBytes(held.identity), 0u);
    ProcessSummary staleInit = init;
    staleInit.treeRSSBytes = 99 * kMiB;
    EXPECT_EQ(store.treeRSSBytes(staleInit), kMiB);
}

// Not selected, caught as a zombie on its way out: once it is gone, a row that may still show it (the outline holds
// rows under the pointer; a frozen tree keeps them) reads the figures of its last living poll, not the zombie's.
// The store lets them go one poll after the process unless rows are still held then.
TEST(ProcessStoreEndedSelectionTest, AnEndedZombieKeepsItsLivingFiguresWhileItsRowMayBeShown) {
    const ProcessMutation toZombie = statusChanged(20, ProcessStatus::zombie);
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "held under the pointer");
        ProcessStore store;
        store.setFreezeOnSelection(false);
        store.applySnapshot(poll(1, {row(1, 0, "init"), app(10), helper()}));
        store.applySnapshot(poll(2, {row(1, 0, "init"), app(30), helper()}));
        if (frozen) {
            store.setFrozen(true);
        } else {
            store.setIsPointerOverTree(true);
        }
        store.applySnapshot(poll(3, {row(1, 0, "init"), zombieApp()}, {terminated(21), toZombie}));
        EXPECT_EQ(store.lastLivingRow(id(20)), nullptr) << "a zombie still listed shows as one";
        store.applySnapshot(poll(4, {row(1, 0, "init")}, {terminated(20)}));
        store.applySnapshot(poll(5, {row(1, 0, "init")}));

        const ProcessSummary *shown =
            frozen ? &store.liveProcessesByIdentity().at(id(20)) : store.lastLivingRow(id(20));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->status, ProcessStatus::sleeping);
        EXPECT_EQ(shown->rssBytes, 8 * kMiB);
        EXPECT_EQ(shown->cpuPercent, 30);
        EXPECT_EQ(shown->executablePath, QStringLiteral("/usr/bin/app"));
        EXPECT_EQ(store.treeRSSBytes(*shown), 10 * kMiB);
        EXPECT_EQ(store.treeCPUPercent(*shown), 30);
        EXPECT_EQ(store.descendantCount(id(20)), 1);
        EXPECT_EQ(store.rowStates().contains(id(20)), frozen);

        if (frozen) continue;
        store.setIsPointerOverTree(false);
        store.applySnapshot(poll(6, {row(1, 0, "init")}));
        EXPECT_EQ(store.lastLivingRow(id(20)), nullptr);
        EXPECT_EQ(store.treeRSSBytes(id(20)), 0u);
    }
}

}  // namespace
