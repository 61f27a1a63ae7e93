// The core's column table: the stored identifiers (preferences and documents keep them), the sort traits,
// availability, and each column's own and subtree value.
#include <gtest/gtest.h>

#include "Model/ProcessNetworkMetrics.h"
#include "Model/TreeSortMode.h"
#include "Tree/SubtreeMetrics.h"
#include "../support/ProcessFixtures.h"

namespace quillmoor::core {
namespace {

// One expected row of the column table. The same column value answers to two vocabularies: the
// identifier of the column and the text of the sort mode.
struct ColumnCase {
    ProcessColumn column;
    // Differs from the sort text in two rows only: "started" sorts as "startTime" and "state"
    // sorts as "status".
    const char *identifier;
    const char *sortIdentifier;
    TreeSortDirection direction;
    ColumnAvailability availability;
    bool subtree;
};

TEST(ProcessColumnTable, StoredIdentifiersAndTraitsOfEveryColumn) {
    using A = ColumnAvailability;
    const auto asc = TreeSortDirection::ascending;
    const auto desc = TreeSortDirection::descending;
    // The rows must follow the order of `kAllProcessColumns`, because the loop compares the two
    // lists index by index. A new or moved column needs the same change here.
    const ColumnCase cases[] = {
        {ProcessColumn::name, "name", "name", asc, A::always, false},
        {ProcessColumn::pid, "pid", "pid", asc, A::always, false},
        {ProcessColumn::cpu, "cpu", "cpu", desc, A::always, false},
        {ProcessColumn::treeCPU, "treeCPU", "treeCPU", desc, A::always, true},
        {ProcessColumn::gpu, "gpu", "gpu", desc, A::gpuMetrics, false},
        {ProcessColumn::treeGPU, "treeGPU", "treeGPU", desc, A::gpuMetrics, true},
        {ProcessColumn::rss, "rss", "rss", desc, A::always, false},
        {ProcessColumn::treeRSS, "treeRSS", "treeRSS", desc, A::always, true},
        {ProcessColumn::netIn, "netIn", "netIn", desc, A::networkThroughput, false},
        {ProcessColumn::netOut, "netOut", "netOut", desc, A::networkThroughput, false},
        {ProcessColumn::treeNetIn, "treeNetIn", "treeNetIn", desc, A::networkThroughput, true},
        {ProcessColumn::treeNetOut, "treeNetOut", "treeNetOut", desc, A::networkThroughput, true},
        {ProcessColumn::started, "started", "startTime", asc, A::always, false},
        {ProcessColumn::state, "state", "status", asc, A::always, false},
    };
    // Stops the test on a length mismatch, before the loop would index past the end of the shorter
    // list.
    ASSERT_EQ(std::size(cases), kAllProcessColumns.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ColumnCase &c = cases[i];
        // Adds the column's identifier to each failure message of this pass.
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(kAllProcessColumns[i], c.column);  // the declaration order is the default display order
        EXPECT_STREQ(columnIdentifier(c.column), c.identifier);
        EXPECT_STREQ(rawValue(c.column), c.sortIdentifier);
        // Lookups are checked in both directions, so a stored text leads back to the very column
        // that wrote it.
        EXPECT_EQ(processColumnFromIdentifier(c.identifier), c.column);
        EXPECT_EQ(treeSortModeFromRaw(c.sortIdentifier), c.column);
        EXPECT_EQ(defaultSortDirection(c.column), c.direction);
        // Metric columns are exactly those that start with the largest value on top; name, pid,
        // start time and state start ascending.
        EXPECT_EQ(isMetricSortMode(c.column), c.direction == desc);
        EXPECT_EQ(availability(c.column), c.availability);
        EXPECT_EQ(isSubtreeColumn(c.column), c.subtree);
    }
    // Each vocabulary keeps its own words: a column name is no sort mode and the other way round.
    EXPECT_FALSE(treeSortModeFromRaw("started"));
    // "state" names the column; as a sort mode it would have to be "status".
    EXPECT_FALSE(treeSortModeFromRaw("state"));
    EXPECT_FALSE(processColumnFromIdentifier("startTime"));
    EXPECT_FALSE(processColumnFromIdentifier("status"));
    // Case counts here too, so "Name" finds nothing.
    EXPECT_FALSE(processColumnFromIdentifier("Name"));
}

TEST(ProcessColumnTable, ValuesComeFromTheRowTheSubtreeAndTheNetworkFigures) {
    // The figures checked below are pid 7, 12.5 percent CPU, 4096 bytes of memory and start time
    // 1234.
    ProcessSummary row = testing::row(7, 1, "p", 12.5, 4096, 1234);
    row.gpuPercent = 3;
    row.status = ProcessStatus::stopped;
    // The subtree figures differ from the row's own and from the network figures, so a value taken
    // from the wrong source shows up at once.
    const SubtreeMetrics subtree{.treeCPU = 40, .treeGPU = 9, .treeRSS = 8192, .treeNetIn = 300, .treeNetOut = 400};
    const ProcessNetworkMetrics network{.receivedBytesPerSecond = 10, .sentBytesPerSecond = 20};

    // A `ColumnValue` carries its figure in the member that suits the column: pid in
    // `signedValue`, percentages and rates in `number`, memory, start time and state in
    // `unsignedValue`. Reading another member would miss the value.
    EXPECT_EQ(columnValue(ProcessColumn::pid, row, &subtree, &network).signedValue, 7);
    EXPECT_EQ(columnValue(ProcessColumn::cpu, row, &subtree, &network).number, 12.5);
    EXPECT_EQ(columnValue(ProcessColumn::treeCPU, row, &subtree, &network).number, 40);
    EXPECT_EQ(columnValue(ProcessColumn::treeGPU, row, &subtree, &network).number, 9);
    EXPECT_EQ(columnValue(ProcessColumn::treeRSS, row, &subtree, &network).unsignedValue, 8192u);
    EXPECT_EQ(columnValue(ProcessColumn::netIn, row, &subtree, &network).number, 10);
    EXPECT_EQ(columnValue(ProcessColumn::treeNetOut, row, &subtree, &network).number, 400);
    EXPECT_EQ(columnValue(ProcessColumn::started, row, &subtree, &network).unsignedValue, 1234u);
    // The state column yields the raw number of the status, not its display text.
    EXPECT_EQ(columnValue(ProcessColumn::state, row, &subtree, &network).unsignedValue, rawValue(ProcessStatus::stopped));

    // Without subtree totals a subtree column is the row's own figure.
    EXPECT_EQ(columnValue(ProcessColumn::treeCPU, row, nullptr, nullptr).number, 12.5);
    EXPECT_EQ(columnValue(ProcessColumn::treeRSS, row, nullptr, nullptr).unsignedValue, 4096u);
    // The fallback for a subtree rate is the own rate from the network figures: 10 received, not
    // the 300 of the subtree that is not passed here.
    EXPECT_EQ(columnValue(ProcessColumn::treeNetIn, row, nullptr, &network).number, 10);

    // An own rate: the kept figures, else the row's polled ones, else none at all.
    EXPECT_FALSE(ownValue(ProcessColumn::netOut, row, nullptr).present);
    // Gives the row polled rates of 5 received and 6 sent. Without kept figures the sent column
    // now shows 6; with them their 20 wins over the polled 6.
    row.network = ProcessNetworkSnapshot{5, 6, 0, 0, 0, 0, false};
    EXPECT_EQ(ownValue(ProcessColumn::netOut, row, nullptr), ColumnValue{.number = 6});
    EXPECT_EQ(ownValue(ProcessColumn::netOut, row, &network), ColumnValue{.number = 20});
}

}  // namespace
}  // namespace quillmoor::core
