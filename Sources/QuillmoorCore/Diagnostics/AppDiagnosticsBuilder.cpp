/*
 * Copies the caller's state and whatever the sources return into a report that can be printed
 * later without asking them again.
 */
#include "Diagnostics/AppDiagnosticsBuilder.h"

#include "Instrumentation/PollPipelineCounters.h"

namespace quillmoor::core {

AppDiagnosticsPollCounters currentPollPipelineCounters() { return PollPipelineCounters::snapshot(); }

AppDiagnosticsReport AppDiagnosticsBuilder::build(const AppCoordinatorSnapshot &snapshot, std::optional<QString> helperReport,
                                                  std::optional<PollPhaseTiming> pollPhaseTiming, const Sources &sources) {
    AppDiagnosticsReport report;
    // `clock` is used without a check, so sources must always carry one, while either function may
    // be left empty.
    report.generatedAt_ = sources.clock->now();
    report.runtime_ = snapshot;
    // Without a source the report keeps its default counters.
    if (sources.pollCounters) report.pollCounters_ = sources.pollCounters();
    if (sources.appLog) report.appLog_ = sources.appLog();
    report.helperReport_ = std::move(helperReport);
    report.lastPollPhaseTiming_ = pollPhaseTiming;
    return report;
}

}  // namespace quillmoor::core
