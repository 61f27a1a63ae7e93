// Small builders for process rows used across the core tests.
#pragma once

#include <QString>

#include <ostream>
#include <unordered_map>
#include <vector>

#include "Model/ProcessSummary.h"

namespace quillmoor::core::testing {

// The default start matches the one in id(), so row(7, 1) is built with the identity that id(7)
// returns. A test for a reused pid passes another start.
inline ProcessSummary row(int32_t pid, int32_t ppid, const char *name = "proc", double cpu = 0,
                          uint64_t rss = 0, uint64_t start = 1000) {
    return ProcessSummary::make({.identity = {pid, start},
                                 .ppid = ppid,
                                 .uid = 501,
                                 .status = ProcessStatus::sleeping,
                                 .cpuPercent = cpu,
                                 .rssBytes = rss,
                                 .name = QString::fromUtf8(name)});
}

// If two rows have the same identity, the later one replaces the earlier. Rows that share only a
// pid both stay, as their starts differ.
inline std::unordered_map<ProcessIdentity, ProcessSummary> mapOf(const std::vector<ProcessSummary> &rows) {
    std::unordered_map<ProcessIdentity, ProcessSummary> map;
    for (const auto &r : rows) {
        map.insert_or_assign(r.identity, r);
    }
    return map;
}

// Pass the start given to row() when it was not the default, or lookups by this identity miss.
inline ProcessIdentity id(int32_t pid, uint64_t start = 1000) { return {pid, start}; }

}  // namespace quillmoor::core::testing

namespace quillmoor::core {
// Readable identities in test failures.
inline void PrintTo(const ProcessIdentity &identity, std::ostream *os) {
    *os << identity.pid << "@" << identity.startTimeUnixMs;
}
}  // namespace quillmoor::core
