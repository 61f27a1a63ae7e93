// What each inspector tab shows, as plain lines and texts: no widgets, so every rule is testable alone.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

#include "Inspection/FileDescriptorRow.h"
#include "Inspection/InspectorOverview.h"
#include "Inspection/NetworkEndpointRow.h"
#include "Inspection/SecurityDetail.h"
#include "Inspection/ThreadInspection.h"
#include "Inspector/InspectorLine.h"
#include "Localization/LocalizedText.h"
#include "Model/NetworkThroughputStatus.h"
#include "Model/ProcessNetworkMetrics.h"

namespace quillmoor::appkit::InspectorTabContent {

// The files and network tabs build at most this many rows; the full count stands in a note.
inline constexpr std::size_t displayCap = 500;

// Interface texts: the key's text in the current locale, the English fallback when the tables lack it.
using core::text;
// Shares as the inspector writes them, without the locale: "12.3%".
QString percent(double value);

// Overview: the identity, own metrics and details sections of a record.
InspectorLines identityLines(const core::InspectorOverview &overview);
// The GPU row only when GPU figures exist and a process is selected (the record has no GPU figure).
InspectorLines processMetricLines(const core::InspectorOverview &overview, std::optional<double> selectedGpuPercent);
InspectorLines detailLines(const core::InspectorOverview &overview);

// Files: one line per descriptor, at most displayCap; the note when some are left out.
InspectorLines fileLines(const std::vector<core::FileDescriptorRow> &rows);
QString fileValue(const core::FileDescriptorRow &row);
std::optional<QString> truncationNote(const char *key, std::size_t total, const QLocale &locale = QLocale());

// Threads: the task line when there is a summary, then every thread in the record's order.
InspectorLines threadLines(const core::ThreadInspection &record);

// Security: the Linux facts under labels that say what they are.
InspectorLines securityLines(const core::SecurityDetail &detail);

// Network: sockets keyed by protocol, both ends and an occurrence index, so TCP and UDP on one port, or
// several unbound UDP sockets, each keep a row of their own.
InspectorLines socketLines(const std::vector<core::NetworkEndpointRow> &rows);
QString formatNetworkAddress(const QString &address, uint16_t port, bool approximate);

// The process's own throughput: rate and total lines, or one status line.
struct Throughput {
    InspectorLines lines;
    std::optional<QString> statusLine;
};
Throughput ownThroughput(bool ended, const std::optional<core::ProcessNetworkMetrics> &metrics,
                         core::NetworkThroughputStatus status);
InspectorLines treeThroughputLines(double inRate, double outRate);
QString throughputStatusText(core::NetworkThroughputStatus status);

}  // namespace quillmoor::appkit::InspectorTabContent
