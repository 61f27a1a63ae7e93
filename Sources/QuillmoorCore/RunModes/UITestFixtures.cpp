/*
 * Builds three complete snapshots from one table of rows, pairing versions 2 and 3 with the
 * mutations that announce their change. Each version starts from a fresh copy of the table, and
 * the finished list is shared by every caller.
 */
#include "RunModes/UITestFixtures.h"

#include "RunModes/FixtureRows.h"

namespace quillmoor::core::UITestFixtures {

namespace {

using fixtures::FixtureRow;
using fixtures::makeRow;
using fixtures::mutation;

std::vector<ProcessSummary> initialRows() {
    const FixtureRow rows[] = {
        {1, 1000, 0, 0, 0.0, 0, "systemd", ""},
        {100, 100000, 1, 1000, 5.0, 1024, "qlm-parent", ""},
        {101, 101000, 100, 1000, 10.0, 2048, "qlm-child-beta", ""},
        {200, 200000, 1, 1000, 20.0, 4096, "qlm-alpha", ""},
    };
    std::vector<ProcessSummary> out;
    for (const FixtureRow &row : rows) out.push_back(makeRow(row));
    return out;
}

std::vector<ProcessSnapshot> build() {
    ProcessSnapshot initialTree{.version = 1, .processes = initialRows(), .mutations = {}, .networkStatus = {}};

    ProcessSnapshot reorder{.version = 2, .processes = initialRows(), .mutations = {}, .networkStatus = {}};
    // In the table pid 200 leads pid 101 by 20.0 to 10.0; here 101 leads by 95.0 to 1.0. Both are
    // leaves, so their tree CPU equals their own.
    for (ProcessSummary &row : reorder.processes) {
        if (row.identity.pid == 101) row.cpuPercent = row.treeCPUPercent = 95.0;
        if (row.identity.pid == 200) row.cpuPercent = row.treeCPUPercent = 1.0;
    }
    reorder.mutations = {mutation(ProcessMutationKind::metricUpdated, 101, 100, 95.0, 2048),
                         mutation(ProcessMutationKind::metricUpdated, 200, 1, 1.0, 4096)};

    // Starts from the table, not from version 2, so pids 101 and 200 are back at 10.0 and 20.0.
    ProcessSnapshot spawned{.version = 3, .processes = initialRows(), .mutations = {}, .networkStatus = {}};
    spawned.processes.push_back(makeRow({300, 300000, 1, 1000, 50.0, 8192, "qlm-gamma", ""}));
    spawned.mutations = {mutation(ProcessMutationKind::spawned, 300, 1, 50.0, 8192)};

    return {initialTree, reorder, spawned};
}

}  // namespace

const std::vector<ProcessSnapshot> &snapshots() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<ProcessSnapshot> value = build();
    return value;
}

}  // namespace quillmoor::core::UITestFixtures
