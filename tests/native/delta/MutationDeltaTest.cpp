/*
 * Pins down which mutations are reported between two polls and in what order. The tests build
 * records with rec(), pass them through the local computeMutations, which first reduces the
 * previous poll to its DeltaFigures, and compare the result by kind and pid or by count. Pid and
 * start time together identify a process, so a reused pid is one process ending and another
 * starting.
 */
#include <gtest/gtest.h>

#include <limits>

#include "delta/MutationDelta.h"

namespace quillmoor::native {
namespace {

// Calls that differ in no argument give records with no change between them, so a test names only
// what it wants to vary.
ProcessRecord rec(int32_t pid, uint64_t start, int32_t ppid = 1, uint32_t status = 1, double cpu = 0.0,
                  uint64_t rss = 100) {
    ProcessRecord r;
    r.pid = pid;
    r.start_time_unix_ms = start;
    r.ppid = ppid;
    r.status = status;
    r.cpu_percent = cpu;
    r.rss_bytes = rss;
    return r;
}

// The delta from the previous poll's records, through the figures the engine keeps of them.
std::vector<TreeMutation> computeMutations(const std::vector<ProcessRecord> *previous,
                                           const std::vector<ProcessRecord> &current) {
    // Null stands for the first poll, when there is no list to take figures from.
    if (previous == nullptr) {
        return computeMutationsSince(nullptr, current);
    }
    const std::vector<DeltaFigures> figures = deltaFiguresOf(*previous);
    return computeMutationsSince(&figures, current);
}

struct Expected {
    MutationKind kind;
    int32_t pid;
};

void expectKinds(const std::vector<TreeMutation> &mutations, const std::vector<Expected> &expected) {
    // Stops here on a wrong count, as the loop would otherwise read past the end of a shorter
    // list. It leaves only this helper; the calling test goes on.
    ASSERT_EQ(mutations.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mutations[i].kind, expected[i].kind) << i;
        EXPECT_EQ(mutations[i].pid, expected[i].pid) << i;
    }
}

// The first delta keeps the order of the list, 9, 3, 5, whereas spawns in a later delta are sorted
// by pid.
TEST(MutationDelta, FirstDeltaSpawnsEveryRecordInOrder) {
    const std::vector<ProcessRecord> now = {rec(9, 1), rec(3, 1), rec(5, 1)};
    expectKinds(computeMutations(nullptr, now),
                {{MutationKind::spawned, 9}, {MutationKind::spawned, 3}, {MutationKind::spawned, 5}});
}

TEST(MutationDelta, OrdersKindsAndPids) {
    const std::vector<ProcessRecord> before = {rec(10, 1), rec(300, 1), rec(25, 1), rec(7, 1), rec(8, 1, 1, 1, 0.0, 100),
                                               rec(50, 1)};
    std::vector<ProcessRecord> now = {
        rec(8, 1, 7, 2, 0.0, 101),  // reparented, statusChanged and metricUpdated at once
        rec(7, 1),                  // unchanged
        rec(60, 2),                 // spawned
        rec(50, 9),                 // the pid reused by a new process
        rec(40, 2),                 // spawned
    };
    // Ended processes come first, by descending pid, and spawned ones later, by ascending pid,
    // whatever the order of the lists. Pid 50 is in both groups because its start time went from 1
    // to 9; applied in order, the old process is gone before the new one appears. Pid 8 gets one
    // mutation for each kind of change, and pid 7 none.
    expectKinds(computeMutations(&before, now), {{MutationKind::terminated, 300},
                                                 {MutationKind::terminated, 50},
                                                 {MutationKind::terminated, 25},
                                                 {MutationKind::terminated, 10},
                                                 {MutationKind::reparented, 8},
                                                 {MutationKind::spawned, 40},
                                                 {MutationKind::spawned, 50},
                                                 {MutationKind::spawned, 60},
                                                 {MutationKind::statusChanged, 8},
                                                 {MutationKind::metricUpdated, 8}});
    const auto mutations = computeMutations(&before, now);
    // An ended process carries only its pid and kind; its last rss of 100 is not repeated.
    EXPECT_EQ(mutations[0], (TreeMutation{0.0, 0.0, 0, 300, 0, 0, MutationKind::terminated}));
    // A mutation carries the new figures whatever its kind: this one is about the parent, 7, yet
    // also brings the rss of 101 and the status 2.
    EXPECT_EQ(mutations[4], (TreeMutation{0.0, 0.0, 101, 8, 7, 2, MutationKind::reparented}));
}

TEST(MutationDelta, MetricChangeThreshold) {
    const double eps = std::numeric_limits<double>::epsilon();
    struct Case {
        const char *what;
        ProcessRecord after;
        bool updated;
    };
    const ProcessRecord base = rec(4, 1, 1, 1, 0.0, 100);
    // Changes a copy of base, so each case differs from it only in the field it names.
    auto with = [&](auto change) {
        ProcessRecord r = base;
        change(r);
        return r;
    };
    // A cpu change must be greater than epsilon, and starting from 0.0 makes the difference
    // exactly eps or 3 * eps. For rss a single byte is enough. NaN gives no update because
    // comparisons with NaN are false, and the virtual size is not among the compared figures.
    const std::vector<Case> cases = {
        {"cpu by exactly epsilon", with([&](ProcessRecord &r) { r.cpu_percent = eps; }), false},
        {"cpu by more", with([&](ProcessRecord &r) { r.cpu_percent = 3 * eps; }), true},
        {"one byte of rss", with([](ProcessRecord &r) { r.rss_bytes = 101; }), true},
        {"gpu", with([](ProcessRecord &r) { r.gpu_percent = 1.0; }), true},
        {"rx", with([](ProcessRecord &r) { r.rx_bytes_per_sec = 1.0; }), true},
        {"tx", with([](ProcessRecord &r) { r.tx_bytes_per_sec = 1.0; }), true},
        {"NaN", with([](ProcessRecord &r) { r.cpu_percent = std::numeric_limits<double>::quiet_NaN(); }), false},
        {"virtual size alone", with([](ProcessRecord &r) { r.virtual_bytes = 5; }), false},
    };
    for (const Case &c : cases) {
        const std::vector<ProcessRecord> before = {base};
        const auto mutations = computeMutations(&before, {c.after});
        // Counting is enough: pid, start time, parent and status are equal on both sides, so only
        // a metric update can appear.
        EXPECT_EQ(mutations.size(), c.updated ? 1u : 0u) << c.what;
    }
}

}  // namespace
}  // namespace quillmoor::native
