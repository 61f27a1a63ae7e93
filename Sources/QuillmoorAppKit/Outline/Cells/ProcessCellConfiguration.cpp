/*
 * Builds the texts of the data cells and the content of the name cell from one row's inputs and
 * the session's settings. A data cell goes through dataText, which gets the value from
 * core::columnValue, and then figureText, which chooses the formatter by the column's CellFormat;
 * a caller that already holds a value can enter at figureText. nameCell fills a NameCellContent
 * instead. The figure formatters and nameCell also report their work to PollWorkCounters.
 */
#include "Outline/Cells/ProcessCellConfiguration.h"

#include "Instrumentation/PollWorkCounters.h"
#include "Localization/CoreL10n.h"
#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"
#include "Localization/ProcessStartTimeFormat.h"

namespace quillmoor::appkit {

using core::ColumnValue;
using core::ProcessStatus;

// Takes only the subtree rates from the summary's network figures; `network` stays empty here, and
// the own rate columns depend on it.
ProcessCellInputs ProcessCellInputs::fromSummary(core::ProcessSummary summary) {
    ProcessCellInputs inputs;
    inputs.subtree.treeCPU = summary.treeCPUPercent;
    inputs.subtree.treeGPU = summary.treeGPUPercent;
    inputs.subtree.treeRSS = summary.treeRSSBytes;
    inputs.descendantCount = summary.descendantCount;
    if (summary.network) {
        inputs.subtree.treeNetIn = summary.network->treeReceivedBytesPerSecond;
        inputs.subtree.treeNetOut = summary.network->treeSentBytesPerSecond;
    }
    // The move comes last because the lines above still read from `summary`.
    inputs.summary = std::move(summary);
    return inputs;
}

QString ProcessCellConfiguration::dash() { return QStringLiteral("\u2014"); }

// The value is already in per cent, not a fraction: 12.34 gives "12.3%" in an English locale.
QString ProcessCellConfiguration::percentText(double percent, const QLocale &locale) {
    core::PollWorkCounters::record(core::PollWorkCounters::Work::figureFormat);
    return locale.toString(percent, 'f', 1) + QLatin1Char('%');
}

QString ProcessCellConfiguration::bytesText(uint64_t bytes, const QLocale &locale) {
    core::PollWorkCounters::record(core::PollWorkCounters::Work::figureFormat);
    return core::MemoryByteFormat::string(bytes, locale);
}

QString ProcessCellConfiguration::rateText(double bytesPerSecond, const QLocale &locale) {
    core::PollWorkCounters::record(core::PollWorkCounters::Work::figureFormat);
    return core::NetworkByteFormat::rateString(bytesPerSecond, locale);
}

QString ProcessCellConfiguration::statusWord(ProcessStatus status) { return QString::fromLatin1(core::displayName(status)); }

QString ProcessCellConfiguration::networkRateText(std::optional<double> bytesPerSecond, bool throughputEnabled,
                                                  std::optional<double> defaultWhenMissing,
                                                  core::NetworkThroughputStatus status, const QLocale &locale) {
    if (bytesPerSecond) return rateText(*bytesPerSecond, locale);
    // Tested before the default, so a default of 0 still gives the dash while throughput is off.
    if (!throughputEnabled) return dash();
    if (defaultWhenMissing) return rateText(*defaultWhenMissing, locale);
    if (status == core::NetworkThroughputStatus::active) return rateText(0, locale);
    return dash();
}

QString ProcessCellConfiguration::figureText(ProcessColumn column, const core::ColumnValue &value,
                                             const FigureContext &context, const QLocale &locale) {
    switch (ProcessColumnLayout::format(column)) {
    // Leaves the switch for the dash at the end, since a name is not a figure; dataText answers
    // that column before it gets here.
    case CellFormat::name: break;
    case CellFormat::identifier: return QString::number(value.signedValue);  // no digit grouping
    case CellFormat::percent: return percentText(value.number, locale);
    case CellFormat::bytes: return bytesText(value.unsignedValue, locale);
    case CellFormat::ownRate:
        // A missing rate has to arrive as an empty optional: the number alone could not tell a
        // measured 0 from no measurement.
        return networkRateText(value.present ? std::optional(value.number) : std::nullopt, context.throughputEnabled,
                               std::nullopt, context.throughputStatus, locale);
    case CellFormat::rate: return rateText(value.number, locale);
    case CellFormat::startTime: return core::ProcessStartTimeFormat::rowString(value.unsignedValue);
    case CellFormat::statusWord: {
        const auto status = core::processStatusFromRaw(static_cast<uint32_t>(value.unsignedValue));
        // A raw number that matches no status gets the word for unknown instead of the dash.
        return statusWord(status.value_or(ProcessStatus::unknown));
    }
    }
    return dash();
}

QString ProcessCellConfiguration::dataText(ProcessColumn column, const ProcessCellInputs &inputs,
                                           const ProcessCellSessionValues &session, const QLocale &locale) {
    const core::ProcessSummary &s = inputs.summary;
    if (column == ProcessColumn::name) return s.name;
    // A restricted row keeps its figures: /proc gave them; only its executable is out of reach.
    ColumnValue value = core::columnValue(column, s, &inputs.subtree, inputs.network ? &*inputs.network : nullptr);
    if (ProcessColumnLayout::format(column) == CellFormat::ownRate) value.present = inputs.network.has_value();
    return figureText(column, value, {session.networkThroughputEnabled, inputs.throughputStatus}, locale);
}

NameCellContent ProcessCellConfiguration::nameCell(const ProcessCellInputs &inputs, const ProcessCellSessionValues &session,
                                                   const QLocale &locale) {
    return nameCell(inputs.summary, inputs, session, locale);
}

// Name, status and icon come from `s`, everything else from `inputs`, so both must describe the
// same row.
NameCellContent ProcessCellConfiguration::nameCell(const core::ProcessSummary &s, const ProcessCellInputs &inputs,
                                                   const ProcessCellSessionValues &session, const QLocale &locale) {
    core::PollWorkCounters::record(core::PollWorkCounters::Work::nameCellBuild);
    NameCellContent out;
    out.name = s.name;
    out.rowState = inputs.rowState;
    out.selected = inputs.selected;
    out.pinned = inputs.pinned;
    out.restricted = inputs.restricted;
    out.statusDot = s.status == ProcessStatus::stopped  ? StatusDotKind::stopped
                    : s.status == ProcessStatus::zombie ? StatusDotKind::zombie
                                                        : StatusDotKind::hidden;
    // A count of 0, a restricted row or the setting being off leaves both texts empty, which is
    // what hides the count.
    if (session.showSubprocessCount && inputs.descendantCount >= 1 && !inputs.restricted) {
        const QString count = QString::number(inputs.descendantCount);
        out.subprocessCount = count;
        out.subprocessCountToolTip =
            core::CoreL10n::formatted(QStringLiteral("tree.subprocessCount.tooltip"), locale, {count});
    }
    out.activityGutterEnabled = session.activityGutter;
    // Two samples are the fewest ActivityGutter::points can join. A shorter history leaves the
    // list empty while the flag above still reserves the gutter's room.
    if (session.activityGutter && inputs.cpuHistory.size() >= 2) out.gutterSamples = inputs.cpuHistory;
    out.icon = ProcessIconResolver::request(s);
    out.iconDescription = s.name;
    return out;
}

}  // namespace quillmoor::appkit
