// The engine client against the linked native engine, polling the live machine.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <unistd.h>

#include "Bridge/NativeCoreClient.h"
#include "Tree/DisplayTreeSnapshotBuilder.h"
#include "Tree/TreeSortComparator.h"
#include "Tree/TreeStructure.h"

namespace quillmoor::core {
namespace {

// Two polls are needed to see that the version rises and that a process keeps its identity. The
// test's own row is the one checked closely, because its pid, parent, user and executable can be
// asked of the system independently.
TEST(NativeCoreClientLive, DecodesARealPollIntoAProcessSnapshot) {
    NativeCoreClient client(NativeCoreClient::makeConfig(1000, 60));
    ASSERT_TRUE(client.hasEngine());
    const PollOutcome first = client.poll();
    ASSERT_TRUE(first.snapshot) << (first.error ? first.error->description.toStdString() : "");
    const PollOutcome second = client.poll();
    ASSERT_TRUE(second.snapshot) << (second.error ? second.error->description.toStdString() : "");
    EXPECT_GT(second.snapshot->version, first.snapshot->version);
    ASSERT_TRUE(client.lastPollPhaseTiming());

    const auto &rows = second.snapshot->processes;
    ASSERT_FALSE(rows.empty());
    const int32_t self = static_cast<int32_t>(::getpid());
    const auto me = std::find_if(rows.begin(), rows.end(), [&](const ProcessSummary &r) { return r.identity.pid == self; });
    ASSERT_NE(me, rows.end());
    EXPECT_EQ(me->ppid, static_cast<int32_t>(::getppid()));
    EXPECT_EQ(me->uid, static_cast<uint32_t>(::getuid()));
    EXPECT_GT(me->identity.startTimeUnixMs, 0u);
    EXPECT_FALSE(me->name.isEmpty());
    EXPECT_EQ(me->executablePath, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    EXPECT_GT(me->rssBytes, 0u);
    // The tree figure counts the process itself, so it can equal the row's own memory but not fall
    // below it.
    EXPECT_GE(me->treeRSSBytes, me->rssBytes);

    // The same process keeps its identity from poll to poll.
    const auto before = std::find_if(first.snapshot->processes.begin(), first.snapshot->processes.end(),
                                     [&](const ProcessSummary &r) { return r.identity.pid == self; });
    // Guards the dereference below, as find_if returns end() when the first poll lacks the row.
    ASSERT_NE(before, first.snapshot->processes.end());
    EXPECT_EQ(before->identity, me->identity);

    for (const auto &row : rows) {
        // Network figures are optional in the row type, so their presence is asserted before they
        // are read.
        ASSERT_TRUE(row.network);
        EXPECT_TRUE(row.network->approximate);
        EXPECT_GE(row.cpuPercent, 0.0);
        EXPECT_GE(row.descendantCount, 0);
    }
}

// Takes a live poll through the steps a display tree needs: rows go into a map and a list, the
// list is sorted by CPU, the order becomes ranks, children are sorted by those ranks, and the tree
// is built from the results.
TEST(NativeCoreClientLive, EveryLiveProcessIsReachableInTheDisplayTree) {
    NativeCoreClient client(NativeCoreClient::makeConfig(1000, 60));
    const PollOutcome outcome = client.poll();
    ASSERT_TRUE(outcome.snapshot);
    ProcessMap processes;
    IdentityList identities;
    for (const auto &row : outcome.snapshot->processes) {
        processes.emplace(row.identity, row);
        identities.push_back(row.identity);
    }
    // The comparator is given the address of this empty map, so it has to be a named local that
    // outlives the sort.
    const SubtreeMetricsMap noSubtree;
    const IdentityList order =
        TreeSortComparator(TreeSortMode::cpu, TreeSortDirection::descending, &noSubtree, nullptr).sorted(identities, processes);
    const auto rank = TreeStructure::rankMap(order);
    const ChildrenByPid children = TreeStructure::buildChildren(
        processes, [&rank](const IdentityList &l) { return TreeStructure::sortIdentitiesByRank(l, rank); });
    // With no row states and no search text nothing is filtered out, so the visible rows can be
    // compared with the whole snapshot.
    const RowStateMap states;
    const QString query;
    const auto tree = DisplayTreeSnapshotBuilder::build({.revision = 1,
                                                         .version = outcome.snapshot->version,
                                                         .processesByIdentity = processes,
                                                         .rawChildrenByPid = children,
                                                         .displayOrder = order,
                                                         .rowStates = states,
                                                         .searchQuery = query});
    // Counted against the map, which holds an identity once. A process left out, for example
    // because its parent is not in the snapshot, would make the tree smaller.
    EXPECT_EQ(tree.visiblePreorder.size(), processes.size());
    EXPECT_FALSE(tree.roots.empty());
}

}  // namespace
}  // namespace quillmoor::core
