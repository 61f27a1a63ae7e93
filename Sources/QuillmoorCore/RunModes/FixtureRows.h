// Builds the rows and mutations of the canned fixture sets: running, own figures as subtree figures.
#pragma once

#include "Model/ProcessMutation.h"
#include "Model/ProcessSummary.h"

namespace quillmoor::core::fixtures {

// Filled by position, so the field order counts. Memory is in bytes, and makeRow reads both texts
// as UTF-8.
struct FixtureRow {
    int32_t pid;
    uint64_t startTimeUnixMs;
    int32_t ppid;
    uint32_t uid;
    double cpuPercent;
    uint64_t rssBytes;
    const char *name;
    const char *executablePath;
};

// Passes no tree figures, so code that changes a finished row's CPU or memory sets its tree fields
// too, as the pulse does.
inline ProcessSummary makeRow(const FixtureRow &row) {
    return ProcessSummary::make({.identity = {row.pid, row.startTimeUnixMs},
                                 .ppid = row.ppid,
                                 .uid = row.uid,
                                 .status = ProcessStatus::running,
                                 .cpuPercent = row.cpuPercent,
                                 .rssBytes = row.rssBytes,
                                 .name = QString::fromUtf8(row.name),
                                 .executablePath = QString::fromUtf8(row.executablePath)});
}

// Carries a pid without a start time. GPU share and status are 0 whatever the kind.
inline ProcessMutation mutation(ProcessMutationKind kind, int32_t pid, int32_t parent, double cpu, uint64_t rss) {
    return {.kind = kind, .pid = pid, .parentPid = parent, .cpuPercent = cpu, .gpuPercent = 0, .rssBytes = rss, .status = 0};
}

}  // namespace quillmoor::core::fixtures
