// Gathers the coordinator's state, the poll counters, the last poll's phases and the log into one report.
#pragma once

#include <functional>
#include <optional>

#include "Diagnostics/AppDiagnosticsReport.h"
#include "Support/WallClock.h"

namespace quillmoor::core {

// The program-wide poll pipeline counters, as the report prints them.
AppDiagnosticsPollCounters currentPollPipelineCounters();

// What the report reads besides its arguments; each is read once, one lock at a time.
struct AppDiagnosticsSources {
    const WallClock *clock = &SystemWallClock::instance();
    std::function<AppDiagnosticsPollCounters()> pollCounters = currentPollPipelineCounters;  // absent: all zero
    std::function<std::vector<AppLog::Entry>()> appLog = [] { return AppLog::recentEntries(); };
};

class AppDiagnosticsBuilder {
public:
    using Sources = AppDiagnosticsSources;
    static AppDiagnosticsReport build(const AppCoordinatorSnapshot &snapshot, std::optional<QString> helperReport,
                                      std::optional<PollPhaseTiming> pollPhaseTiming, const Sources &sources = Sources());
};

}  // namespace quillmoor::core
