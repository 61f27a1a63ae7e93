// The overview tab's record, what the inspector knows of the selected row, and how both are composed.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Inspection/CapabilityState.h"
#include "Inspection/InspectorFieldAccess.h"
#include "Inspection/SecurityDetail.h"
#include "Model/ProcessSummary.h"
#include "Model/RowPresentationState.h"

namespace quillmoor::core {

struct InspectorOverview {
    int32_t pid = 0;
    QString processName;
    QString executablePath;
    int32_t ppid = 0;
    uint32_t uid = 0;
    QString userName;
    double cpuPercent = 0;
    uint64_t rssBytes = 0;
    QString status;
    int64_t childCount = 0;
    QString startTime;
    QString architecture;
    InspectorFieldAccess commandLine = InspectorFieldAccess::value(QStringLiteral("\u2014"));

    // What a process row alone tells: placeholders for what it does not.
    static InspectorOverview from(const ProcessSummary &summary, int64_t childCount);
    // The account name of a uid as the inspector shows it; "uid N" when the system knows no such account.
    static QString accountName(uint32_t uid);

    bool operator==(const InspectorOverview &) const = default;
};

struct InspectorQueryContext {
    int64_t childCount = 0;
    RowPresentationState rowPresentation = RowPresentationState::live;

    bool operator==(const InspectorQueryContext &) const = default;
};

namespace InspectorOverviewBuilder {

// The command-line result as the overview's field; `preserved` stands in when there is no answer.
InspectorFieldAccess mergeCommandLine(const std::optional<CapabilityResult<QString>> &result,
                                      const std::optional<InspectorFieldAccess> &preserved);

// The overview with fresh live figures from the row; the architecture from the security result when it
// has one, else marked as emulated when the row says so.
InspectorOverview patchMetrics(const InspectorOverview &overview, const ProcessSummary &summary, int64_t childCount,
                               const std::optional<CapabilityResult<SecurityDetail>> &security);

}  // namespace InspectorOverviewBuilder

}  // namespace quillmoor::core
