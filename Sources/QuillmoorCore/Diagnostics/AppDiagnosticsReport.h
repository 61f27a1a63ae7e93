// The application's diagnostics at one moment, and its plain-text form for problem reports.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "Diagnostics/AppCoordinatorSnapshot.h"
#include "Instrumentation/PollPhaseTiming.h"
#include "Logging/AppLog.h"

namespace quillmoor::core {

class AppDiagnosticsReport {
public:
    const QDateTime &generatedAt() const { return generatedAt_; }
    const AppCoordinatorSnapshot &runtime() const { return runtime_; }
    const AppDiagnosticsPollCounters &pollCounters() const { return pollCounters_; }
    const std::optional<PollPhaseTiming> &lastPollPhaseTiming() const { return lastPollPhaseTiming_; }
    const std::vector<AppLog::Entry> &appLog() const { return appLog_; }
    const std::optional<QString> &helperReport() const { return helperReport_; }

    static constexpr std::size_t printedLogEntries = 80;

    // Lines joined by line feeds, no final line feed; numbers, booleans and dates never follow the locale.
    QString plainText() const;

private:
    friend class AppDiagnosticsBuilder;
    AppDiagnosticsReport() = default;

    QDateTime generatedAt_;
    AppCoordinatorSnapshot runtime_;
    AppDiagnosticsPollCounters pollCounters_;
    std::optional<PollPhaseTiming> lastPollPhaseTiming_;
    std::vector<AppLog::Entry> appLog_;
    std::optional<QString> helperReport_;  // the helper's own report text, kept verbatim
};

}  // namespace quillmoor::core
