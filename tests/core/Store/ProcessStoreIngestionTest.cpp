// Poll ingestion: rows, histories, first expansion, spawn auto-expansion, focus after a poll, reused pids.
#include <gtest/gtest.h>

#include <QObject>

#include <functional>

#include "../support/PollFixtures.h"
#include "../support/ProcessFixtures.h"
#include "Store/ProcessStore.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// An error is recorded before the poll so that the poll has several things to change at once: the
// version, the error and the rows. All of it must still arrive as a single willChange.
TEST(ProcessStoreIngestionTest, OnePollIsOneNoticeAndTheLaterDuplicateRowWins) {
    ProcessStore store;
    int notices = 0;
    QObject::connect(&store, &ProcessStore::willChange, [&] { ++notices; });
    store.recordPollError({QStringLiteral("boom"), std::nullopt});
    // Counting starts again here, so the 1 expected below belongs to the poll alone, whatever
    // recording the error announced.
    notices = 0;
    store.applySnapshot(poll(3, {row(1, 0, "first"), row(1, 0, "second")}));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store.snapshotVersion(), 3u);
    EXPECT_FALSE(store.lastPollError());
    // Both rows carry the identity id(1), so the map can hold just one of them and the name tells
    // which one won.
    EXPECT_EQ(store.liveProcessesByIdentity().at(id(1)).name, QStringLiteral("second"));
}

TEST(ProcessStoreIngestionTest, EmptyPollEmptiesTheLiveTreeAndSeedsNothing) {
    ProcessStore store;
    // An empty poll comes first to show that it does not use up the one-time expansion seeding;
    // poll 2 still seeds.
    store.applySnapshot(poll(1, {}));
    store.applySnapshot(poll(2, {row(5, 0, "a", 1), row(1, 0, "init")}));
    // Row 5 is a root too, with parent 0, and is listed first, yet only pid 1 is seeded.
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(1)});  // the first poll with rows seeds
    store.applySnapshot(poll(3, {}));
    // The histories go together with their rows; a process that is no longer live leaves no
    // samples behind.
    EXPECT_TRUE(store.liveProcessesByIdentity().empty());
    EXPECT_TRUE(store.liveChildrenByParent().empty());
    EXPECT_TRUE(store.cpuHistoryByIdentity().empty());
    EXPECT_TRUE(store.rssHistoryByIdentity().empty());

    // No later poll seeds again, even when pid 1 changes identity.
    store.setExpandedIdentities({id(5)});
    // The last argument is the start time. With 9000, init is a different identity from the id(1)
    // seen earlier, so seeding again would show up as an extra entry beside id(5).
    store.applySnapshot(poll(4, {row(1, 0, "init", 0, 0, 9000), row(5, 0, "a")}));
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(5)});
}

TEST(ProcessStoreIngestionTest, HistoriesKeepSixtySamplesOfLivePollsOnly) {
    ProcessStore store;
    // Poll i + 1 carries CPU figure i, so 61 polls bring the samples 0 to 60. One more than the
    // limit drops the oldest: 0 is gone, 1 is at the front and 60 at the back.
    for (int i = 0; i < 61; ++i) store.applySnapshot(poll(static_cast<uint64_t>(i + 1), {row(1, 0, "init", i, 100)}));
    const auto history = store.cpuHistory(id(1));
    ASSERT_EQ(history.size(), 60u);
    EXPECT_EQ(history.front(), 1);
    EXPECT_EQ(history.back(), 60);
    EXPECT_EQ(store.rssHistory(id(1)).back(), 100);
    // GPU samples are recorded only once the store has been told that GPU metrics are available,
    // which this store never was.
    EXPECT_TRUE(store.gpuHistoryByIdentity().empty());

    store.setFreezeOnSelection(false);
    store.setFrozen(true);
    // The frozen store is handed a CPU figure of 99, and the history must still end in 60: a poll
    // that arrives during a freeze adds no sample.
    store.applySnapshot(poll(100, {row(1, 0, "init", 99)}));
    EXPECT_EQ(store.cpuHistory(id(1)).back(), 60);

    // A second store, because availability has to be set before the poll whose sample is counted.
    ProcessStore gpu;
    gpu.setGpuMetricsAvailable(true);
    gpu.applySnapshot(poll(1, {row(1, 0, "init")}));
    EXPECT_EQ(gpu.gpuHistory(id(1)).size(), 1u);
}

// init(1) → shell(10) → build(20) → leaf(30); the spawned row 40 appears under the case's parent.
TEST(ProcessStoreIngestionTest, SpawnsAreRevealedOnlyUnderOpenSubtrees) {
    // Each case starts from the same four rows and differs in what is open when the spawn arrives.
    // What decides is whether the parent's own parent, 20 for a spawn under 30, is expanded: {20}
    // alone is enough, while {1, 10} is not.
    struct Case {
        const char *name;
        IdentitySet expanded;
        int32_t spawnParent;
        bool expectParentExpanded;
    };
    const Case cases[] = {
        {"ancestor fully expanded", {id(1), id(10), id(20)}, 30, true},
        {"the parent's parent alone is fully expanded", {id(20)}, 30, true},
        {"the parent's parent is collapsed", {id(1), id(10)}, 30, false},
        {"nothing expanded", {}, 30, false},
        {"parent already expanded stays", {id(30)}, 30, true},
    };
    for (const Case &c : cases) {
        ProcessStore store;
        const std::vector<ProcessSummary> rows{row(1, 0, "init"), row(10, 1, "shell"), row(20, 10, "build"),
                                               row(30, 20, "leaf")};
        store.applySnapshot(poll(1, rows));
        // The first poll has already seeded id(1). Replacing the whole set here is what lets the
        // "nothing expanded" case really start with nothing.
        store.setExpandedIdentities(c.expanded);
        auto next = rows;
        next.push_back(row(40, c.spawnParent, "new"));
        // The new process is both listed as a row and reported as a spawn, the way a normal poll
        // delivers it.
        store.applySnapshot(poll(2, next, {spawned(40, c.spawnParent)}));
        EXPECT_EQ(store.expandedIdentities().contains(id(c.spawnParent)), c.expectParentExpanded) << c.name;
    }
}

// init(1) → shell(10) → a parent of its own each poll with a child; each poll's family replaces the last one's, and
// the reveal opens each new parent. The expansions of the families that ended go with them.
TEST(ProcessStoreIngestionTest, ExpansionsStayBoundedWhileProcessesComeAndGo) {
    ProcessStore store;
    const std::vector<ProcessSummary> base{row(1, 0, "init"), row(10, 1, "shell")};
    store.applySnapshot(poll(1, base));
    store.setExpandedIdentities({id(1), id(10)});
    // Parents take the pids 1000 to 1499 and children 30000 to 30499, so no pid is used twice and
    // each round brings two new identities.
    for (int32_t round = 0; round < 500; ++round) {
        const int32_t parent = 1000 + round;
        const int32_t child = 30000 + round;
        auto rows = base;
        rows.push_back(row(parent, 10, "worker"));
        rows.push_back(row(child, parent, "task"));
        // The spawn of the child under the new parent is what triggers the reveal: the parent's
        // own parent, shell(10), is expanded, so the parent gets opened.
        std::vector<ProcessMutation> mutations{spawned(parent, 10), spawned(child, parent)};
        // Round 0 has no family before it. Round 5, for example, spawns 1005 and 30005 and ends
        // 1004 and 30004.
        if (round > 0) {
            mutations.push_back(terminated(parent - 1));
            mutations.push_back(terminated(child - 1));
        }
        // Version 1 went to the base poll, so round 0 is poll 2.
        store.applySnapshot(poll(static_cast<uint64_t>(round + 2), rows, mutations));
        ASSERT_TRUE(store.expandedIdentities().contains(id(parent))) << "round " << round << ": the reveal";
        // The three are init, shell and this round's parent. If ended parents were kept, the set
        // would grow by one each round and reach 502 after the last.
        ASSERT_LE(store.expandedIdentities().size(), 3u) << "round " << round;
    }
}

// What keeps an expansion although the poll lacks its row: shell(10) is expanded, and the next poll has init alone.
TEST(ProcessStoreIngestionTest, ExpansionsOfRowsStillShownAreKept) {
    // The before step runs after the expansion is set and ahead of the poll that drops the row, so
    // it puts the store into the state that may protect the expansion.
    struct Case {
        const char *name;
        std::function<void(ProcessStore &)> before;
        bool kept;
    };
    const Case cases[] = {
        {"gone", [](ProcessStore &) {}, false},
        {"frozen: the ended row is held",
         [](ProcessStore &s) {
             s.setFreezeOnSelection(false);
             s.setFrozen(true);
         },
         true},
        {"browsing a snapshot with the row",
         [](ProcessStore &s) { s.enterBrowsingSavedSnapshot(savedSnapshot({row(1, 0, "init"), row(10, 1, "shell")}), false); },
         true},
        {"the pointer over the tree: the outline may hold the ended row",
         [](ProcessStore &s) { s.setIsPointerOverTree(true); }, true},
        {"the pointer gone, the outline's hold not yet ended",
         [](ProcessStore &s) { s.setIsReorderHeldForPointer(true); }, true},
    };
    for (const Case &c : cases) {
        ProcessStore store;
        store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "shell"), row(20, 10, "leaf")}));
        store.setExpandedIdentities({id(1), id(10)});
        c.before(store);
        // Shell and leaf are missing from the rows and also reported as ended, so only the state
        // set up by the case can keep id(10).
        store.applySnapshot(poll(2, {row(1, 0, "init")}, {terminated(10), terminated(20)}));
        EXPECT_EQ(store.expandedIdentities().contains(id(10)), c.kept) << c.name;
        // Init is still listed, so its expansion has to survive in every case, also where shell's
        // is forgotten.
        EXPECT_TRUE(store.expandedIdentities().contains(id(1))) << c.name;
    }

    // A poll that found nothing forgets nothing; thawing lets the held row go with the next poll.
    ProcessStore store;
    store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "shell"), row(20, 10, "leaf")}));
    store.setExpandedIdentities({id(1), id(10)});
    // An empty poll clears the live rows but leaves the expanded set whole, so a single failed or
    // blank reading does not collapse the tree.
    store.applySnapshot(poll(2, {}));
    EXPECT_EQ(store.expandedIdentities(), (IdentitySet{id(1), id(10)}));
    store.setFreezeOnSelection(false);
    store.setFrozen(true);
    // Shell ends while the store is frozen, so this poll must leave its expansion alone. It is
    // poll 4, the first one after the thaw, that drops it.
    store.applySnapshot(poll(3, {row(1, 0, "init")}, {terminated(10), terminated(20)}));
    store.setFrozen(false);
    store.applySnapshot(poll(4, {row(1, 0, "init")}));
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(1)});

    // Once the outline has let its held rows go, the next poll forgets them.
    store.setExpandedIdentities({id(1), id(10)});
    store.setIsPointerOverTree(true);
    store.setIsReorderHeldForPointer(true);
    store.applySnapshot(poll(5, {row(1, 0, "init")}));
    // The two holds are released one at a time. With the pointer gone but the reorder hold still
    // set, poll 6 keeps the expansion; only poll 7, with both released, removes it.
    store.setIsPointerOverTree(false);
    store.applySnapshot(poll(6, {row(1, 0, "init")}));
    EXPECT_EQ(store.expandedIdentities(), (IdentitySet{id(1), id(10)})) << "held until the outline's pass";
    store.setIsReorderHeldForPointer(false);
    store.applySnapshot(poll(7, {row(1, 0, "init")}));
    EXPECT_EQ(store.expandedIdentities(), IdentitySet{id(1)});
}

TEST(ProcessStoreIngestionTest, FocusFallsBackToTheInnermostLivingOuterRoot) {
    ProcessStore store;
    const std::vector<ProcessSummary> rows{row(1, 0, "init"), row(10, 1, "a"), row(20, 10, "b"), row(30, 20, "c")};
    store.applySnapshot(poll(1, rows));
    store.enterSubtreeFocus(id(10));
    store.enterSubtreeFocus(id(20));
    store.enterSubtreeFocus(id(30));
    // Each new focus pushes the one before it. The stack therefore lists the outer roots from the
    // outermost inwards, and the current focus, 30, is not on it.
    EXPECT_EQ(store.subtreeFocusStack(), (IdentityList{id(10), id(20)}));

    // 30 and 20 end: the focus moves to 10, the stack empties.
    store.applySnapshot(poll(2, {row(1, 0, "init"), row(10, 1, "a")}, {terminated(20), terminated(30)}));
    // The stack was {10, 20}. Since 20 ended together with 30 it is skipped, and 10 is taken off
    // the stack to become the focus.
    EXPECT_EQ(store.focusedIdentity(), id(10));
    EXPECT_TRUE(store.subtreeFocusStack().empty());
    // The display tree starts at the focused row, not at init, which is still alive.
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->roots, IdentityList{id(10)});

    // Now the last focused process ends with nothing left on the stack, so the focus is cleared
    // and not moved up to init.
    store.applySnapshot(poll(3, {row(1, 0, "init")}, {terminated(10)}));
    EXPECT_FALSE(store.focusedIdentity());
}

TEST(ProcessStoreIngestionTest, LiveHistoriesUseLiveFiguresWhileBrowsing) {
    ProcessStore store;
    // Init uses 1 itself and 31 with its subtree, the other 30 coming from row 10. The history
    // below must hold 31, so the two figures are kept well apart.
    auto init = ProcessSummary::make({.identity = id(1), .cpuPercent = 1, .treeCPUPercent = 31, .name = "init"});
    store.applySnapshot(poll(1, {init, row(10, 1, "a", 30)}));
    // The captured tree shares no process with the live one. A history fed from the displayed rows
    // would find no init there.
    store.enterBrowsingSavedSnapshot(savedSnapshot({row(7, 0, "captured", 5)}), true);
    // The poll arrives while the saved tree is on display. The added row uses 0 CPU, so the live
    // total stays 31 and the second sample equals the first.
    store.applySnapshot(poll(2, {init, row(10, 1, "a", 30), row(11, 1, "b", 0)}, {spawned(11, 1)}));
    EXPECT_EQ(store.cpuHistory(id(1)), (std::vector<double>{31, 31}));
}

TEST(ProcessStoreIngestionTest, ReusedPidInOnePollKeepsTheNewRowWithoutItsMark) {
    ProcessStore store;
    store.applySnapshot(poll(1, {row(1, 0, "init"), row(10, 1, "old")}));
    // The mark is set before the new holder of pid 10 exists, so the poll that brings it in has a
    // mark to clear.
    store.setRowStates({{id(10, 5000), RowPresentationState::pendingSpawned}});
    // The old holder's end and the new holder's spawn name the same pid. Ending by pid alone would
    // also take away the row with start time 5000.
    store.applySnapshot(poll(2, {row(1, 0, "init"), row(10, 1, "new", 0, 0, 5000)}, {terminated(10), spawned(10, 1)}));
    EXPECT_TRUE(store.liveProcessesByIdentity().contains(id(10, 5000)));
    EXPECT_FALSE(store.liveProcessesByIdentity().contains(id(10)));
    EXPECT_FALSE(store.rowStates().contains(id(10, 5000)));
    EXPECT_EQ(store.currentDisplayTreeSnapshot()->visiblePreorder, (IdentityList{id(1), id(10, 5000)}));
}

// A poll that ends a pid's old holder and lists its new holder keeps the new row in place, in the order the
// same poll gives without the end: with the spawn reported, and also without it.
TEST(ProcessStoreIngestionTest, AnEndedPidsNewHolderKeepsItsRowAndPlace) {
    // The siblings are only 0.05 apart, closer than the 0.2 gap that the next test expects the
    // sort to ignore. A row put in the wrong place would therefore not be reliably sorted back.
    const auto first = poll(1, {row(1, 0, "init"), row(10, 1, "old", 3.0), row(11, 1, "peer", 2.95)});
    const std::vector<ProcessSummary> second = {row(1, 0, "init"), row(10, 1, "new", 3.0, 0, 5000),
                                                row(11, 1, "peer", 2.95)};
    // This store sees the same rows with no end reported and supplies the reference order.
    ProcessStore withoutEnd;
    withoutEnd.applySnapshot(first);
    withoutEnd.applySnapshot(poll(2, second, {spawned(10, 1)}));
    const IdentityList expected = withoutEnd.currentDisplayTreeSnapshot()->visiblePreorder;
    // The reference is pinned by hand first; otherwise the stores could agree on a wrong order and
    // still pass.
    ASSERT_EQ(expected, (IdentityList{id(1), id(10, 5000), id(11)}));

    // In the second case no spawn is reported, so the new holder is known from its row alone.
    const std::vector<std::vector<ProcessMutation>> mutationsCases = {{terminated(10), spawned(10, 1)},
                                                                      {terminated(10)}};
    for (const auto &mutations : mutationsCases) {
        SCOPED_TRACE(mutations.size() == 2 ? "with the spawn" : "without the spawn");
        ProcessStore store;
        store.applySnapshot(first);
        store.applySnapshot(poll(2, second, mutations));
        EXPECT_TRUE(store.liveProcessesByIdentity().contains(id(10, 5000)));
        EXPECT_EQ(store.childIdentities(1), (IdentityList{id(10, 5000), id(11)}));
        EXPECT_EQ(store.currentDisplayTreeSnapshot()->visiblePreorder, expected);
    }
}

// Under the tree CPU sort, two shells whose totals trade places by less than the band on every poll keep their
// places, also while elsewhere two siblings trade places by far more than the band; those two do reorder.
TEST(ProcessStoreIngestionTest, SubtreesWhoseTotalsAlternateWithinTheBandKeepTheirPlaces) {
    const auto tree = [](bool odd, bool busyElsewhere) {
        const double a = odd ? 5.1 : 5.0;   // shell A's total: 10.2 or 10.0
        const double b = odd ? 10.0 : 10.2;  // shell B's
        // The load of 4.0 moves between workers 31 and 32, so the daemon's total stays 4.1 and it
        // remains third among init's children while its own children swap.
        const double busy = busyElsewhere && odd ? 4.0 : 0.0;
        return std::vector{row(1, 0, "init"),         row(10, 1, "shell-a"),       row(11, 10, "job", a),
                           row(12, 10, "job", a),     row(20, 1, "shell-b"),       row(21, 20, "job", b),
                           row(30, 1, "daemon", 0.1), row(31, 30, "worker", busy), row(32, 30, "worker", 4.0 - busy)};
    };
    for (const bool busyElsewhere : {false, true}) {
        SCOPED_TRACE(busyElsewhere ? "with a busy subtree elsewhere" : "alone");
        ProcessStore store;
        // The totals only matter under this sort, so a different default would make the rest of
        // the test meaningless.
        ASSERT_EQ(store.sortMode(), TreeSortMode::treeCPU);
        // The first poll uses the odd figures: shell A has 10.2 against 10.0 and takes the first
        // place, which the later polls must not change.
        store.applySnapshot(poll(1, tree(true, busyElsewhere)));
        const IdentityList shells = store.currentDisplayTreeSnapshot()->children(std::optional(id(1)));
        ASSERT_EQ(shells, (IdentityList{id(10), id(20), id(30)}));
        for (uint64_t version = 2; version <= 8; ++version) {
            // Even versions put shell B ahead by 0.2 and odd ones shell A, so a sort without the
            // band would swap them on every poll.
            const bool odd = version % 2 == 1;
            store.applySnapshot(poll(version, tree(odd, busyElsewhere)));
            const DisplayTreeSnapshot &shown = *store.currentDisplayTreeSnapshot();
            EXPECT_EQ(shown.children(std::optional(id(1))), shells) << "poll " << version;
            if (busyElsewhere) {
                // One worker has 4.0 and the other 0, a gap the band must not hide: 31 leads on
                // odd polls, 32 on even ones.
                const IdentityList busyFirst = odd ? IdentityList{id(31), id(32)} : IdentityList{id(32), id(31)};
                EXPECT_EQ(shown.children(std::optional(id(30))), busyFirst) << "poll " << version;
            }
        }
    }
}

}  // namespace
