/*
 * Turns the gathered diagnostics into one plain text, section by section in a fixed order. Lines
 * are collected in a list and joined at the end, with an empty entry before each later section to
 * make the blank line. Optional values drop their line, or their whole section, instead of
 * printing a placeholder.
 */
#include "Diagnostics/AppDiagnosticsReport.h"

#include <QStringList>

#include "Support/IsoDate.h"

namespace quillmoor::core {

namespace {

// Milliseconds are kept so that log entries within the same second can still be told apart.
QString date(const QDateTime &instant) { return IsoDate::format(instant, IsoDate::Precision::milliseconds); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// One template serves the signed, unsigned and size types of the counters without a cast at each
// call.
template <class Int>
QString number(Int value) {
    return QString::number(value);  // QString::number is always the C locale's plain digits
}

}  // namespace

// Reads only the report's own fields, so repeated calls on an unchanged report give the same text.
QString AppDiagnosticsReport::plainText() const {
    const auto &r = runtime_;
    const auto &net = r.networkThroughputDiagnostics;
    const auto &c = pollCounters_;
    QStringList lines;
    lines << QStringLiteral("Quillmoor Explorer — Application Diagnostics") << QStringLiteral("Generated: ") + date(generatedAt_)
          << QString() << QStringLiteral("[Runtime]") << QStringLiteral("App version: ") + r.appVersion
          << QStringLiteral("Polling interval: ") + number(r.pollingIntervalMs) + QStringLiteral(" ms")
          << QStringLiteral("Polling presentation: ") + r.pollingPresentationState
          << QStringLiteral("Live processes: ") + number(r.processCount) << QStringLiteral("Frozen: ") + flag(r.isFrozen)
          << QStringLiteral("Pending structural (frozen): ") + number(r.pendingStructuralCount);

    lines << QString() << QStringLiteral("[Network throughput]")
          << QStringLiteral("Enabled: ") + flag(r.networkThroughputEnabled)
          << QStringLiteral("Status: ") + QString::fromLatin1(rawValue(r.networkThroughputStatus))
          << QStringLiteral("Sampler mode: ") + net.samplerMode;
    // Left out when there is no measurement, so a printed 0 ms is a real value and not a missing
    // one.
    if (net.lastSampleDurationMs)
        lines << QStringLiteral("Last sample duration: ") + number(*net.lastSampleDurationMs) + QStringLiteral(" ms");
    if (net.lastSuccessfulSampleAgeMs)
        lines << QStringLiteral("Last successful sample age: ") + number(*net.lastSuccessfulSampleAgeMs) + QStringLiteral(" ms");
    lines << QStringLiteral("Parsed rows (last sample): ") + number(net.parsedRowCount)
          << QStringLiteral("Unattributed rows (last sample): ") + number(net.unattributedRowCount)
          << QStringLiteral("Dropped/skipped samples: ") + number(net.droppedSampleCount)
          << QStringLiteral("Parse failures: ") + number(net.parseFailureCount)
          << QStringLiteral("Timeouts: ") + number(net.timeoutCount);
    // The optional must be tested before it is read; with no error recorded the section simply
    // ends at the timeouts.
    if (net.lastPublicError) lines << QStringLiteral("Last error: ") + *net.lastPublicError;

    lines << QString() << QStringLiteral("[Poll pipeline counters]")
          << QStringLiteral("Metric row refreshes: ") + number(c.metricRefreshes)
          << QStringLiteral("Visible metric rows refreshed: ") + number(c.visibleMetricRowsRefreshed)
          << QStringLiteral("Structural outline reloads: ") + number(c.structuralReloads)
          << QStringLiteral("Tree patches applied: ") + number(c.treePatches)
          << QStringLiteral("Tree patch moves: ") + number(c.treePatchMoves)
          << QStringLiteral("Tree patch inserts: ") + number(c.treePatchInserts)
          << QStringLiteral("Tree patch removes: ") + number(c.treePatchRemoves)
          << QStringLiteral("Tree patch fallbacks: ") + number(c.treePatchFallbacks);
    // Stands right after the fallback count it explains, and is absent while no reason is
    // recorded.
    if (c.lastTreePatchFallbackReason) lines << QStringLiteral("Last tree patch fallback: ") + *c.lastTreePatchFallbackReason;
    lines << QStringLiteral("Inspector detail refreshes: ") + number(c.inspectorDetailRefreshes);

    // The whole section is missing when the report was built without a poll timing.
    if (lastPollPhaseTiming_) {
        const PollPhaseTiming &t = *lastPollPhaseTiming_;
        lines << QString() << QStringLiteral("[Last engine poll phases — microseconds]")
              << QStringLiteral("enumerate: ") + number(t.enumerateMicros)
              << QStringLiteral("cpu_enrich: ") + number(t.cpuEnrichMicros) << QStringLiteral("delta: ") + number(t.deltaMicros)
              << QStringLiteral("total: ") + number(t.totalMicros());
    }

    if (!appLog_.empty()) {
        // Counts all entries held, which can be more than the lines printed below.
        lines << QString() << QStringLiteral("[App log — recent ") + number(appLog_.size()) + QLatin1Char(']');
        // Prints the last entries only, in the order they are held. With a limit of 3 and 5
        // entries it starts at index 2 and prints 2, 3 and 4; with 2 entries it starts at 0. The
        // comparison comes first because the unsigned subtraction would otherwise wrap round to a
        // huge index.
        const std::size_t first = appLog_.size() > printedLogEntries ? appLog_.size() - printedLogEntries : 0;
        for (std::size_t i = first; i < appLog_.size(); ++i) {
            const AppLog::Entry &e = appLog_[i];
            lines << date(e.timestamp) + QStringLiteral(" [") + AppLog::rawValue(e.level) + QStringLiteral("] ") + e.category +
                         QStringLiteral(": ") + e.message;
        }
    }

    // The helper's own report is added as it came, below a rule that marks where this program's
    // part ends.
    if (helperReport_) lines << QString() << QStringLiteral("---") << *helperReport_;
    // Joining puts line breaks between entries only, so none is added after the last line.
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillmoor::core
