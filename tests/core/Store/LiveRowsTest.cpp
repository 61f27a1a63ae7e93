// The live rows on their own: a poll's rows keyed and taken, ranking, frozen patches, histories, readiness
// and the one-time expansion root.
#include <gtest/gtest.h>

#include "../support/ProcessFixtures.h"
#include "Store/LiveRows.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

// Init with two children and a grandchild, ranked as given.
LiveRows placed(const std::vector<ProcessSummary> &rows, const IdentityList &order) {
    LiveRows live;
    // The child lists returned here are grouped by parent pid but not yet ranked. They are held
    // until setOrder has run, because rebuildChildren arranges siblings by the order already set.
    const ChildrenByPid unsorted = live.replaceRows(LiveRows::keyed(rows));
    live.setOrder(order);
    live.rebuildChildren(&unsorted);
    return live;
}

// The figures after each name are CPU percent and resident bytes. b leads on CPU and a on memory,
// so the two figures would rank the siblings differently.
std::vector<ProcessSummary> sampleRows() {
    return {row(1, 0, "init", 1, 10), row(10, 1, "a", 5, 30), row(11, 1, "b", 50, 10), row(12, 10, "c", 20, 20)};
}

TEST(LiveRowsTest, KeyedTakesEveryIdentityAndTheLastRowOfARepeatedOne) {
    // An identity is a pid with its start time. The first two rows share both and collapse into
    // one entry, while the third has start time 2000 and stays apart, so three rows give two
    // entries.
    std::vector<ProcessSummary> rows{row(5, 1, "first"), row(5, 1, "second"), row(5, 1, "reused", 0, 0, 2000)};
    const SharedProcessMap map = LiveRows::keyed(std::move(rows));
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at(id(5)).name, QStringLiteral("second"));
    EXPECT_EQ(map->at(id(5, 2000)).name, QStringLiteral("reused"));
    EXPECT_TRUE(LiveRows::keyed({})->empty());
}

TEST(LiveRowsTest, APollClearsTheErrorOnlyWhenThereWasOne) {
    LiveRows live;
    // beginPoll returns whether it cleared an error, and recordPollError whether the message
    // differs from the one held. Repeating the same message therefore reports no change, but a new
    // text does.
    EXPECT_FALSE(live.beginPoll(1));
    EXPECT_TRUE(live.recordPollError(QStringLiteral("proc unreadable")));
    EXPECT_FALSE(live.recordPollError(QStringLiteral("proc unreadable")));
    EXPECT_TRUE(live.recordPollError(QStringLiteral("helper gone")));
    EXPECT_EQ(live.lastPollError(), QStringLiteral("helper gone"));
    EXPECT_TRUE(live.beginPoll(7));
    EXPECT_FALSE(live.lastPollError());
    EXPECT_EQ(live.version(), 7u);
    // The error went with the poll before this one, so there is nothing left to clear.
    EXPECT_FALSE(live.beginPoll(8));
}

TEST(LiveRowsTest, BecomesReadyOnlyAfterTwoPollsWithRowsAndAResolvedHelper) {
    struct Case {
        const char *name;
        int polls;
        bool rows;
        bool helperResolved;
        bool alreadyReady;
        // Each case after the first breaks one condition and meets the others, so a failure points
        // at the condition that was ignored.
        bool expected;
    };
    const Case cases[] = {
        {"two polls with rows", 2, true, true, false, true},
        {"one poll", 1, true, true, false, false},
        {"no rows", 3, false, true, false, false},
        {"helper unresolved", 3, true, false, false, false},
        {"ready already", 3, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveRows live;
        // All polls begin before any rows are placed, so in the first case two begun polls and a
        // single replaceRows are enough.
        for (int poll = 1; poll <= c.polls; ++poll) live.beginPoll(static_cast<uint64_t>(poll));
        if (c.rows) live.replaceRows(LiveRows::keyed(sampleRows()));
        // Once marked ready, canBecomeReady answers false even with every other condition met, so
        // the change to ready is offered once.
        if (c.alreadyReady) live.markReady();
        EXPECT_EQ(live.canBecomeReady(c.helperResolved), c.expected);
    }
}

TEST(LiveRowsTest, ChildrenFollowTheRankedOrderAndReplacingRowsDropsEndedOnes) {
    // The order is one flat list over all rows, and each parent picks out its own children in that
    // sequence: pid 1 gets 11 then 10, and pid 10 gets 12. A child may rank ahead of its parent,
    // as 12 does here.
    LiveRows live = placed(sampleRows(), {id(11), id(12), id(10), id(1)});
    EXPECT_EQ(live.children().at(1), (IdentityList{id(11), id(10)}));
    EXPECT_EQ(live.children().at(10), (IdentityList{id(12)}));

    // The next poll lost b: its row and its place in the lists go with it.
    const ChildrenByPid unsorted = live.replaceRows(LiveRows::keyed({row(1, 0, "init"), row(10, 1, "a")}));
    live.setOrder({id(10), id(1)});
    live.rebuildChildren(&unsorted);
    EXPECT_FALSE(live.rows()->contains(id(11)));
    EXPECT_EQ(live.children().at(1), (IdentityList{id(10)}));
    // The pid set follows the replaced rows as well: 11 and 12 are gone from it, not only from the
    // child lists.
    EXPECT_EQ(live.pids(), (PidSet{1, 10}));
}

TEST(LiveRowsTest, RankingKeepsSiblingsInPlaceUntilTheirFiguresDifferEnough) {
    struct Case {
        const char *name;
        double bCPU;
        IdentityList expected;
    };
    const Case cases[] = {
        {"b just above a: kept below it", 5.2, {id(1), id(10), id(11)}},
        {"b far above a: moves up", 50, {id(1), id(11), id(10)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The tree starts with a at 5 above b at 4. This held order is what rank weighs the new
        // figures against.
        LiveRows live = placed({row(1, 0, "init", 1), row(10, 1, "a", 5), row(11, 1, "b", 4)}, {id(1), id(10), id(11)});
        const ChildrenByPid unsorted =
            live.replaceRows(LiveRows::keyed({row(1, 0, "init", 1), row(10, 1, "a", 5), row(11, 1, "b", c.bCPU)}));
        // The first argument is the fresh sort, with b ahead of a in both cases. At 5.2 against 5
        // the lead of 0.2 is too small and the held order stays; at 50 the lead of 45 moves b up.
        // The new rows must be in place first, since their figures decide this.
        live.rank({id(1), id(11), id(10)}, {}, TreeSortMode::cpu, TreeSortDirection::descending, unsorted);
        EXPECT_EQ(live.order(), c.expected);
        live.rebuildChildren(&unsorted);
        // Skipping the first entry, init, leaves just the two siblings, which must appear in the
        // child list as ranked.
        EXPECT_EQ(live.children().at(1), IdentityList(c.expected.begin() + 1, c.expected.end()));
    }
}

TEST(LiveRowsTest, FrozenPatchesChangeRowsInPlace) {
    LiveRows live = placed(sampleRows(), {id(1), id(10), id(11), id(12)});

    // putRow stores the row without linking it to a parent, so appendChild has to follow. A second
    // append of the same identity is refused and returns false, which keeps a child from being
    // listed twice.
    live.putRow(id(20), row(20, 10, "spawned"));
    EXPECT_TRUE(live.appendChild(10, id(20)));
    EXPECT_FALSE(live.appendChild(10, id(20)));
    EXPECT_EQ(live.children().at(10), (IdentityList{id(12), id(20)}));

    // The figures are passed as CPU, GPU and resident bytes, in that order; three different values
    // would show a mix-up.
    live.updateFigures(id(11), 70, 3, 4096);
    const ProcessSummary &b = live.rows()->at(id(11));
    EXPECT_EQ(b.cpuPercent, 70);
    EXPECT_EQ(b.gpuPercent, 3);
    EXPECT_EQ(b.rssBytes, 4096u);

    // Only the listed identities the poll reports are taken; the others keep their rows.
    const ProcessMap polled = mapOf({row(10, 1, "a renamed"), row(12, 10, "c renamed"), row(30, 1, "unlisted")});
    // Identity 30 is listed with start time 5, but the polled row has another start time. A
    // matching pid alone is not enough, so no row is added for it.
    live.refreshFrom({id(10), id(11), id(30, 5)}, polled);
    EXPECT_EQ(live.rows()->at(id(10)).name, QStringLiteral("a renamed"));
    EXPECT_EQ(live.rows()->at(id(12)).name, QStringLiteral("c"));
    EXPECT_FALSE(live.rows()->contains(id(30)));

    // The result tells whether at least one row was removed. An empty list or an unknown identity
    // gives false, and an unknown one beside a held one does not stop the held one from going.
    EXPECT_FALSE(live.eraseRows({}));
    EXPECT_FALSE(live.eraseRows({id(99)}));
    EXPECT_TRUE(live.eraseRows({id(99), id(20)}));
    EXPECT_FALSE(live.rows()->contains(id(20)));
}

TEST(LiveRowsTest, HistoriesTakeSubtreeTotalsElseOwnFiguresAndDropEndedRows) {
    LiveRows live;
    const ProcessMap first = mapOf({row(1, 0, "init", 1, 10), row(10, 1, "a", 5, 30)});
    // Only init gets totals: 1 + 5 = 6 for CPU and 10 + 30 = 40 for memory. Row 10 has none, so
    // its history takes its own CPU figure of 5.
    SubtreeMetricsMap totals;
    totals[id(1)].treeCPU = 6;
    totals[id(1)].treeRSS = 40;
    totals[id(1)].treeGPU = 2;
    live.recordHistories(first, totals);
    EXPECT_EQ(LiveRows::historyOf(live.cpuHistory(), id(1)), (std::vector<double>{6}));
    EXPECT_EQ(LiveRows::historyOf(live.rssHistory(), id(1)), (std::vector<double>{40}));
    EXPECT_EQ(LiveRows::historyOf(live.cpuHistory(), id(10)), (std::vector<double>{5}));
    // Nothing is recorded for the GPU until its figures are known to be measured.
    EXPECT_TRUE(live.gpuHistory().empty());

    live.setGpuMetricsAvailable(true);
    // This poll brings no totals, so init adds its own CPU figure of 2 after the earlier 6. The
    // GPU history starts here with 0; the total of 2 from the first poll is not filled in
    // afterwards. Row 10 is missing from the rows, which drops its histories.
    live.recordHistories(mapOf({row(1, 0, "init", 2, 10)}), {});
    EXPECT_EQ(LiveRows::historyOf(live.cpuHistory(), id(1)), (std::vector<double>{6, 2}));
    EXPECT_EQ(LiveRows::historyOf(live.gpuHistory(), id(1)), (std::vector<double>{0}));
    EXPECT_FALSE(live.cpuHistory().contains(id(10)));
    EXPECT_FALSE(live.rssHistory().contains(id(10)));
    // Asking for an identity without a history gives an empty list, so callers need not check for
    // it first.
    EXPECT_TRUE(LiveRows::historyOf(live.cpuHistory(), id(10)).empty());
}

TEST(LiveRowsTest, TheInitialExpansionRootIsGivenOnceAndOnlyWithRows) {
    LiveRows live;
    EXPECT_FALSE(live.takeInitialExpansionRoot());  // no rows yet: asked again later
    // Two rows hold pid 1, started at 500 and 900, and the newer one is the root given.
    live.replaceRows(LiveRows::keyed({row(1, 0, "init", 0, 0, 500), row(1, 0, "init", 0, 0, 900), row(10, 1)}));
    EXPECT_EQ(live.takeInitialExpansionRoot(), id(1, 900));
    EXPECT_FALSE(live.takeInitialExpansionRoot());

    // A first tree without init uses up the one chance too.
    LiveRows withoutInit;
    // Here the first rows hold no pid 1. The call finds no root but still spends the chance, so
    // the init that arrives later is not given either.
    withoutInit.replaceRows(LiveRows::keyed({row(10, 0)}));
    EXPECT_FALSE(withoutInit.takeInitialExpansionRoot());
    withoutInit.replaceRows(LiveRows::keyed({row(1, 0)}));
    EXPECT_FALSE(withoutInit.takeInitialExpansionRoot());
}

}  // namespace
