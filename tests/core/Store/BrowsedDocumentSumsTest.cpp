// The tree figures of documents whose rows no machine would report: a row's totals are its own figures plus
// those of the rows the outline lists under it, each once, whatever pids the rows carry (pid 0 once, three or a
// thousand times, pids held by two rows, loops, a row that names itself, a parent written after its child, a
// negative pid), and the walks from a row (its children, its subtree's expansion) follow the same rows.
#include <gtest/gtest.h>

#include <unordered_map>

#include "../support/DisplayTreeWalk.h"
#include "Documents/SnapshotDocumentCodec.h"
#include "Store/ProcessStore.h"
#include "Tree/ListedChildren.h"
#include "Tree/SubtreeAggregation.h"
#include "Tree/TreeStructure.h"

using namespace quillmoor::core;
using namespace quillmoor::core::testing;

namespace {

constexpr uint64_t kMiB = 1u << 20;

struct DocumentRow {
    int32_t pid;
    uint64_t start;
    int32_t ppid;
};

// A document as a file holds it, each row with only the keys a reader requires (no totals): 0.5 % and 1 MiB.
QByteArray documentText(const std::vector<DocumentRow> &rows) {
    QByteArray out = R"({"appVersion": "1.0", "capture": {"name": "hostile", "processCount": )";
    out += QByteArray::number(static_cast<qsizetype>(rows.size())) + R"(, "processes": [)";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += ',';
        out += R"({"cpuPercent": 0.5, "flags": 0, "identity": {"pid": )" + QByteArray::number(rows[i].pid) +
               R"(, "startTimeUnixMs": )" + QByteArray::number(static_cast<qulonglong>(rows[i].start)) +
               R"(}, "name": "p", "ppid": )" + QByteArray::number(rows[i].ppid) +
               R"(, "rssBytes": 1048576, "status": 1, "uid": 1000})";
    }
    out += R"(], "rootIdentities": [], "rowStates": []}, "capturedAt": "2023-11-14T22:13:20Z",)"
           R"( "hostSummary": {"architecture": "x86_64", "osVersion": "6.1.0"},)"
           R"( "privacy": {"includesEnvironment": false, "includesExecutablePaths": true, "includesUserNames": true},)"
           R"( "schemaVersion": 1})";
    return out;
}

std::string describe(const ProcessIdentity &identity) {
    return std::to_string(identity.pid) + "@" + std::to_string(identity.startTimeUnixMs);
}

// Every row's totals in the store, the rows and descendants counted as the shown tree lists them.
void expectSumsFollowTheShownTree(const ProcessStore &store, const char *what) {
    const auto shown = shownTreeTotals(*store.currentDisplayTreeSnapshot());
    ASSERT_EQ(shown.size(), store.processesByIdentity().size()) << what << ": every row is shown once";
    for (const auto &[identity, totals] : shown) {
        SCOPED_TRACE(std::string(what) + ", row " + describe(identity));
        EXPECT_EQ(store.treeCPUPercent(identity), totals.treeCPU);
        EXPECT_EQ(store.treeRSSBytes(identity), totals.treeRSS);
        EXPECT_EQ(store.descendantCount(identity), totals.descendantCount);
        EXPECT_EQ(ListedChildren::listedUnder(identity, store.childrenByParent(), store.processesByIdentity()),
                  store.currentDisplayTreeSnapshot()->children(std::optional(identity)));
    }
}

TEST(BrowsedDocumentSums, EachRowCountsOnceUnderTheRowItIsListedUnder) {
    std::vector<DocumentRow> thousandPidZeroRows;
    for (uint64_t start = 1; start <= 1000; ++start) thousandPidZeroRows.push_back({0, start, 0});
    const struct Case {
        const char *what;
        std::vector<DocumentRow> rows;
        // Rows each row counts, itself included; 1 for a row not named.
        std::unordered_map<ProcessIdentity, int64_t> counts;
    } cases[] = {
        {"one pid-0 row", {{0, 1, 0}}, {}},
        {"three pid-0 rows", {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}}, {}},
        {"a thousand pid-0 rows", thousandPidZeroRows, {}},
        // A pid-0 row that names pid 0 names itself, so it hangs under init like any row that names itself; the
        // row that names pid 0 as its parent stays a root.
        {"pid-0 rows beside init", {{1, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {5, 5, 1}, {7, 7, 0}},
         {{{1, 1}, 5}}},
        {"every pid held by two rows",
         {{1, 1, 0}, {1, 2, 0}, {2, 1, 1}, {2, 2, 1}, {3, 1, 2}, {3, 2, 2}},
         {{{1, 2}, 5}, {{2, 2}, 3}}},
        // 5@1 names 6, whose parent pid 5 is held by 5@2: listed there it would lie below itself.
        {"an older row of a reused pid naming its successor's child",
         {{1, 1, 0}, {5, 1, 6}, {6, 1, 5}, {5, 2, 1}},
         {{{1, 1}, 4}, {{5, 2}, 2}}},
        {"a loop without init", {{2, 1, 3}, {3, 1, 4}, {4, 1, 2}}, {}},
        {"a loop beside init", {{1, 1, 0}, {2, 1, 3}, {3, 1, 4}, {4, 1, 2}}, {{{1, 1}, 4}}},
        {"a row that names itself", {{1, 1, 0}, {5, 1, 5}, {6, 1, 5}}, {{{1, 1}, 3}, {{5, 1}, 2}}},
        {"a row that names itself without init", {{5, 1, 5}, {6, 1, 5}}, {{{5, 1}, 2}}},
        {"a parent written after its child", {{3, 1, 2}, {2, 1, 1}, {1, 1, 0}}, {{{1, 1}, 3}, {{2, 1}, 2}}},
        {"a negative pid holds its children", {{1, 1, 0}, {-1, 1, 1}, {7, 1, -1}}, {{{1, 1}, 3}, {{-1, 1}, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = SnapshotDocumentCodec::decode(documentText(c.rows));
        ASSERT_TRUE(std::holds_alternative<QlmSnapshotDocument>(read));
        ProcessStore store;
        store.enterBrowsingSavedSnapshot(SnapshotDocumentCodec::savedTreeSnapshot(std::get<QlmSnapshotDocument>(read)),
                                         false);
        const ProcessMap &rows = store.processesByIdentity();
        ASSERT_EQ(rows.size(), c.rows.size());

        // Each row's own network rate is 1 B/s, so its subtree rate counts its rows as well.
        NetworkMetricsMap network;
        for (const auto &entry : rows) network[entry.first] = {1, 1, 0, 0, false};
        const SubtreeMetricsMap sums = SubtreeAggregation::subtreeMetrics(rows, network, {});
        const TreeNetworkRatesMap rates = SubtreeAggregation::computeTreeNetworkRates(rows, network);
        const ChildrenByPid children = TreeStructure::buildUnsortedChildren(rows);
        for (const auto &entry : rows) {
            const ProcessIdentity &identity = entry.first;
            SCOPED_TRACE(describe(identity));
            const auto expected = c.counts.find(identity);
            const int64_t count = expected == c.counts.end() ? 1 : expected->second;
            EXPECT_EQ(store.treeCPUPercent(identity), 0.5 * static_cast<double>(count));
            EXPECT_EQ(store.treeRSSBytes(identity), static_cast<uint64_t>(count) * kMiB);
            EXPECT_EQ(store.descendantCount(identity), count - 1);
            EXPECT_EQ(sums.at(identity).treeNetIn, static_cast<double>(count));
            EXPECT_EQ(rates.at(identity).receivedBytesPerSecond, static_cast<double>(count));
            const auto subtree = SubtreeAggregation::subtreeIdentities(identity, children, rows);
            ASSERT_TRUE(subtree);
            EXPECT_EQ(static_cast<int64_t>(subtree->size()), count);
        }
        expectSumsFollowTheShownTree(store, c.what);
    }
}

// 90,000 rows, every pid held by two (the older one first), every row but the pid-1 rows under pid 1: the newer
// pid-1 row lists every row but the older pid-1 row, which lists none.
TEST(BrowsedDocumentSums, NinetyThousandRowsWithEveryPidHeldTwice) {
    constexpr int64_t kRows = 90'000;
    SavedTreeSnapshot saved;
    for (int64_t i = 0; i < kRows; ++i) {
        const auto pid = static_cast<int32_t>(i / 2 + 1);
        ProcessSummary row = ProcessSummary::make({.identity = {pid, 1'700'000'000'000ull + static_cast<uint64_t>(i)},
                                                   .ppid = pid == 1 ? 0 : 1,
                                                   .status = ProcessStatus::sleeping,
                                                   .cpuPercent = 0.5,
                                                   .rssBytes = kMiB,
                                                   .name = QStringLiteral("worker")});
        saved.processes.push_back(row);
    }
    ProcessStore store;
    store.enterBrowsingSavedSnapshot(saved, false);
    const ProcessIdentity older{1, 1'700'000'000'000ull};
    const ProcessIdentity newer{1, 1'700'000'000'001ull};
    EXPECT_EQ(store.treeCPUPercent(newer), 44'999.5);
    EXPECT_EQ(store.treeRSSBytes(newer), static_cast<uint64_t>(kRows - 1) * kMiB);
    EXPECT_EQ(store.descendantCount(newer), kRows - 2);
    for (const auto &entry : store.processesByIdentity()) {
        if (entry.first == newer) continue;
        ASSERT_EQ(store.treeCPUPercent(entry.first), 0.5) << describe(entry.first);
        ASSERT_EQ(store.treeRSSBytes(entry.first), kMiB) << describe(entry.first);
        ASSERT_EQ(store.descendantCount(entry.first), 0) << describe(entry.first);
    }
    EXPECT_TRUE(store.childIdentities(older).empty());
    expectSumsFollowTheShownTree(store, "90,000 rows");
}

// The walks from a row that holds no list (a pid-0 row, the older row of a reused pid) reach nothing below it:
// expanding its subtree opens nothing else, it counts no children, and a subtree focus shows it alone.
TEST(BrowsedDocumentSums, WalksFromARowThatHoldsNoListReachOnlyItself) {
    const auto read = SnapshotDocumentCodec::decode(
        documentText({{1, 1, 0}, {1, 2, 0}, {2, 1, 1}, {3, 1, 2}, {0, 1, 0}, {9, 1, 0}, {10, 1, 9}}));
    ASSERT_TRUE(std::holds_alternative<QlmSnapshotDocument>(read));
    for (const ProcessIdentity row : {ProcessIdentity{0, 1}, ProcessIdentity{1, 1}}) {
        SCOPED_TRACE(describe(row));
        ProcessStore store;
        store.enterBrowsingSavedSnapshot(SnapshotDocumentCodec::savedTreeSnapshot(std::get<QlmSnapshotDocument>(read)),
                                         false);
        store.setExpandedIdentities({});
        store.expandSubtree(row);
        EXPECT_TRUE(store.expandedIdentities().empty());
        EXPECT_TRUE(ListedChildren::listedUnder(row, store.childrenByParent(), store.processesByIdentity()).empty());
        EXPECT_TRUE(store.childIdentities(row).empty());
        EXPECT_TRUE(store.isSubtreeFullyExpanded(row));
        store.enterSubtreeFocus(row);
        EXPECT_EQ(store.currentDisplayTreeSnapshot()->visiblePreorder, IdentityList{row});
    }
}

}  // namespace
