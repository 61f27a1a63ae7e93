#include "Outline/Cells/ProcessCellConfiguration.h"

#include "Localization/CoreL10n.h"
#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"
#include "Localization/ProcessStartTimeFormat.h"

namespace quillmoor::appkit {

using core::ProcessStatus;

ProcessCellInputs ProcessCellInputs::fromSummary(core::ProcessSummary summary) {
    ProcessCellInputs inputs;
    inputs.treeCPUPercent = summary.treeCPUPercent;
    inputs.treeGPUPercent = summary.treeGPUPercent;
    inputs.treeRSSBytes = summary.treeRSSBytes;
    inputs.descendantCount = summary.descendantCount;
    if (summary.network) {
        inputs.treeNetInRate = summary.network->treeReceivedBytesPerSecond;
        inputs.treeNetOutRate = summary.network->treeSentBytesPerSecond;
    }
    inputs.summary = std::move(summary);
    return inputs;
}

QString ProcessCellConfiguration::dash() { return QStringLiteral("\u2014"); }

QString ProcessCellConfiguration::percentText(double percent, const QLocale &locale) {
    return locale.toString(percent, 'f', 1) + QLatin1Char('%');
}

QString ProcessCellConfiguration::bytesText(uint64_t bytes, const QLocale &locale) {
    return core::MemoryByteFormat::string(bytes, locale);
}

QString ProcessCellConfiguration::rateText(double bytesPerSecond, const QLocale &locale) {
    return core::NetworkByteFormat::rateString(bytesPerSecond, locale);
}

QString ProcessCellConfiguration::statusWord(ProcessStatus status) { return QString::fromLatin1(core::displayName(status)); }

QString ProcessCellConfiguration::networkRateText(std::optional<double> bytesPerSecond, bool throughputEnabled,
                                                  std::optional<double> defaultWhenMissing,
                                                  core::NetworkThroughputStatus status, const QLocale &locale) {
    if (bytesPerSecond) return rateText(*bytesPerSecond, locale);
    if (!throughputEnabled) return dash();
    if (defaultWhenMissing) return rateText(*defaultWhenMissing, locale);
    if (status == core::NetworkThroughputStatus::active) return rateText(0, locale);
    return dash();
}

QString ProcessCellConfiguration::dataText(ProcessColumn column, const ProcessCellInputs &inputs,
                                           const ProcessCellSessionValues &session, const QLocale &locale) {
    const core::ProcessSummary &s = inputs.summary;
    if (column == ProcessColumn::name) return s.name;
    if (column == ProcessColumn::state) return statusWord(s.status);
    // A restricted row keeps its figures: /proc gave them; only its executable is out of reach.
    const auto rate = [&](bool received) -> std::optional<double> {
        if (!inputs.network) return std::nullopt;
        return received ? inputs.network->receivedBytesPerSecond : inputs.network->sentBytesPerSecond;
    };
    switch (column) {
    case ProcessColumn::pid:
        return QString::number(s.identity.pid);  // no digit grouping: a pid is an identifier
    case ProcessColumn::cpu:
        return percentText(s.cpuPercent, locale);
    case ProcessColumn::treeCPU:
        return percentText(inputs.treeCPUPercent, locale);
    case ProcessColumn::gpu:
        return percentText(s.gpuPercent, locale);
    case ProcessColumn::treeGPU:
        return percentText(inputs.treeGPUPercent, locale);
    case ProcessColumn::rss:
        return bytesText(s.rssBytes, locale);
    case ProcessColumn::treeRSS:
        return bytesText(inputs.treeRSSBytes, locale);
    case ProcessColumn::netIn:
        return networkRateText(rate(true), session.networkThroughputEnabled, std::nullopt, inputs.throughputStatus, locale);
    case ProcessColumn::netOut:
        return networkRateText(rate(false), session.networkThroughputEnabled, std::nullopt, inputs.throughputStatus, locale);
    case ProcessColumn::treeNetIn:
        return rateText(inputs.treeNetInRate, locale);
    case ProcessColumn::treeNetOut:
        return rateText(inputs.treeNetOutRate, locale);
    case ProcessColumn::started:
        return core::ProcessStartTimeFormat::rowString(s.identity.startTimeUnixMs);
    case ProcessColumn::name:
    case ProcessColumn::state:
        break;
    }
    return dash();
}

NameCellContent ProcessCellConfiguration::nameCell(const ProcessCellInputs &inputs, const ProcessCellSessionValues &session,
                                                   const QLocale &locale) {
    const core::ProcessSummary &s = inputs.summary;
    NameCellContent out;
    out.name = s.name;
    out.rowState = inputs.rowState;
    out.selected = inputs.selected;
    out.pinned = inputs.pinned;
    out.restricted = inputs.restricted;
    out.statusDot = s.status == ProcessStatus::stopped  ? StatusDotKind::stopped
                    : s.status == ProcessStatus::zombie ? StatusDotKind::zombie
                                                        : StatusDotKind::hidden;
    if (session.showSubprocessCount && inputs.descendantCount >= 1 && !inputs.restricted) {
        const QString count = QString::number(inputs.descendantCount);
        out.subprocessCount = count;
        out.subprocessCountToolTip =
            core::CoreL10n::formatted(QStringLiteral("tree.subprocessCount.tooltip"), locale, {count});
    }
    out.activityGutterEnabled = session.activityGutter;
    if (session.activityGutter && inputs.cpuHistory.size() >= 2) out.gutterSamples = inputs.cpuHistory;
    out.icon = ProcessIconResolver::request(s);
    out.iconDescription = s.name;
    return out;
}

}  // namespace quillmoor::appkit
