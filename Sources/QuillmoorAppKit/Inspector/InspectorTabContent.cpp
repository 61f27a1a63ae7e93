/*
 * Turns inspection records into ordered rows for the inspector's tabs, each with a key, a label, a
 * value and two display flags. The builders keep no state: each formats the figures it is given,
 * looks up translated labels through text() and packs the result with line(). Keys are not
 * translated, and rows that may repeat carry an occurrence number, so keys stay distinct in any
 * language. The file and socket builders stop at displayCap, while truncationNote works from the
 * full count, passed separately.
 */
#include "Inspector/InspectorTabContent.h"

#include <QHash>

#include "Inspection/ApproximateFormat.h"
#include "Inspection/InspectorTexts.h"
#include "Localization/CoreL10n.h"
#include "Localization/LocalizedText.h"
#include "Localization/MemoryByteFormat.h"
#include "Localization/NetworkByteFormat.h"

namespace quillmoor::appkit::InspectorTabContent {

namespace {

// Stands in for a missing value. formatNetworkAddress also compares addresses with it, so another
// character here would stop it recognising addresses that arrive as this dash.
const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00b7 ");

// The braces fill the line by position, so the order must follow InspectorLine's; the last two are
// both bool and would swap without a compile error.
InspectorLine line(QString key, QString label, QString value, bool mono, bool subdued = false) {
    return {std::move(key), std::move(label), std::move(value), mono, subdued};
}

QString yesNo(bool value) {
    return value ? text("inspector.value.yes", "yes") : text("inspector.value.no", "no");
}

}  // namespace

// Expects a value already in percent, not a fraction: 12.34 gives 12.3% and 0.5 gives 0.5%.
// QString::number ignores the locale, so the decimal sign is a point in every language.
QString percent(double value) { return QString::number(value, 'f', 1) + QLatin1Char('%'); }

InspectorLines identityLines(const core::InspectorOverview &o) {
    return {
        line(QStringLiteral("pid"), QStringLiteral("PID"), QString::number(o.pid), true),
        line(QStringLiteral("process"), text("inspector.overview.process", "Process"), o.processName, false),
        line(QStringLiteral("executable"), text("inspector.overview.executable", "Executable"), o.executablePath, true),
        line(QStringLiteral("user"), text("inspector.overview.user", "User"), o.userName, false),
        line(QStringLiteral("ppid"), QStringLiteral("PPID"), QString::number(o.ppid), true),
    };
}

InspectorLines processMetricLines(const core::InspectorOverview &o, std::optional<double> selectedGpuPercent) {
    InspectorLines lines{line(QStringLiteral("cpu"), text("inspector.overview.cpu", "CPU"), percent(o.cpuPercent), true)};
    // Tests for presence, not for a value above zero: a measured 0 keeps its row as 0.0%, and only
    // a missing figure drops it.
    if (selectedGpuPercent) {
        lines.push_back(line(QStringLiteral("gpu"), text("inspector.overview.gpu", "GPU"), percent(*selectedGpuPercent), true));
    }
    lines.push_back(line(QStringLiteral("memory"), text("inspector.overview.memory", "Memory"),
                         core::MemoryByteFormat::string(o.rssBytes), true));
    return lines;
}

InspectorLines detailLines(const core::InspectorOverview &o) {
    const bool gated = o.commandLine.isPermissionGate();
    return {
        line(QStringLiteral("status"), text("inspector.overview.status", "Status"), o.status, false),
        line(QStringLiteral("children"), text("inspector.overview.children", "Children"), QString::number(o.childCount), true),
        line(QStringLiteral("started"), text("inspector.overview.started", "Started"), o.startTime, true),
        line(QStringLiteral("architecture"), text("inspector.overview.architecture", "Architecture"), o.architecture, true),
        // A reason in place of the command line reads as prose, subdued.
        line(QStringLiteral("commandLine"), text("inspector.field.commandLine", "Command line"),
             o.commandLine.displayText(), !gated, gated),
    };
}

QString fileValue(const core::FileDescriptorRow &row) {
    return row.path.isEmpty() ? kDash + QStringLiteral(" (") + row.kind + QLatin1Char(')') : row.path;
}

InspectorLines fileLines(const std::vector<core::FileDescriptorRow> &rows) {
    InspectorLines lines;
    const std::size_t shown = std::min(rows.size(), displayCap);
    lines.reserve(shown);
    QHash<int64_t, int> seen;  // a descriptor number is unique in one answer; be safe if it is not
    for (std::size_t i = 0; i < shown; ++i) {
        const core::FileDescriptorRow &row = rows[i];
        // operator[] inserts 0 for a number not met before, and the increment follows the read, so
        // the first descriptor 7 is keyed fd:7#0 and a second one fd:7#1.
        const int occurrence = seen[row.fd]++;
        lines.push_back(line(QStringLiteral("fd:%1#%2").arg(row.fd).arg(occurrence),
                             QString::number(row.fd) + kDot + row.kind, fileValue(row), true));
    }
    return lines;
}

// The 500 in the fallback text is written out, not taken from displayCap, so the two have to
// change together.
std::optional<QString> truncationNote(const char *key, std::size_t total, const QLocale &locale) {
    // Exactly 500 rows are all shown and need no note; 501 is the first total that gets one.
    if (total <= displayCap) {
        return std::nullopt;
    }
    // Our own positional placeholders: a translation never becomes a printf format.
    const QString pattern = text(key, "Showing the first 500 of %1.");
    return core::CoreL10n::substitute(pattern, {locale.toString(static_cast<qulonglong>(total))});
}

// A record with neither a summary nor threads gives no lines. displayCap is not applied here: each
// thread gets its line.
InspectorLines threadLines(const core::ThreadInspection &record) {
    InspectorLines lines;
    lines.reserve(record.threads.size() + 1);
    if (!record.taskSummary.isEmpty()) {
        lines.push_back(line(QStringLiteral("task"), core::ApproximateFormat::approxLabel(text("inspector.threads.task", "Task")),
                             record.taskSummary, true));
    }
    if (!record.threads.empty()) {
        // A thread's figure is its part of the process's own CPU time, not of a processor or the machine.
        lines.push_back(line(QStringLiteral("threadCpuBasis"), text("inspector.threads.cpuLabel", "Thread CPU"),
                             text("inspector.threads.cpuBasis", "share of the process's CPU time since the last refresh"),
                             true));
    }
    QHash<uint64_t, int> seen;
    for (const core::ThreadRow &thread : record.threads) {
        const QString cpu = thread.cpuPercentApproximate ? core::ApproximateFormat::percent(thread.cpuPercent, 1)
                                                         : percent(thread.cpuPercent);
        const int occurrence = seen[thread.threadID]++;
        lines.push_back(line(QStringLiteral("tid:%1#%2").arg(thread.threadID).arg(occurrence),
                             QStringLiteral("tid ") + QString::number(thread.threadID), cpu + kDot + thread.state, true));
    }
    return lines;
}

// Several fields feed rows of another name: signingAuthority fills Package, bundleID fills Desktop
// ID, gatekeeperOrigin fills Origin and hardenedRuntime fills No new privileges. Trace a row to
// its field here, not by name.
InspectorLines securityLines(const core::SecurityDetail &d) {
    // Starts as the raw status, so a word outside the three handled below is still shown,
    // untranslated. The comparisons are exact and case-sensitive: "signed" is replaced, "Signed"
    // is not.
    QString integrity = d.signingStatus;
    if (d.signingStatus == QLatin1String("signed")) {
        integrity = text("inspector.security.verified", "matches its package's checksum");
    } else if (d.signingStatus == QLatin1String("unsigned")) {
        integrity = text("inspector.security.unverified", "not verified");
    } else if (d.signingStatus == QLatin1String("unknown")) {
        integrity = text("inspector.security.unknown", "could not be checked");
    }
    const QString capabilitiesLabel = text("inspector.security.capabilities", "Capabilities");
    // The "~" on the value says it is approximate; the label keeps its one line in the fixed column.
    const QString capabilities =
        d.entitlementsApproximate ? core::ApproximateFormat::mark(d.entitlementsSummary) : d.entitlementsSummary;
    auto orDash = [](const QString &value) { return value.isEmpty() ? kDash : value; };
    InspectorLines lines{
        line(QStringLiteral("integrity"), text("inspector.security.integrity", "Integrity"), integrity, false),
        line(QStringLiteral("package"), text("inspector.security.package", "Package"), orDash(d.signingAuthority), true),
    };
    // Linux has no signing team; a value only comes from a foreign record.
    if (!d.teamID.isEmpty()) {
        lines.push_back(line(QStringLiteral("team"), QStringLiteral("Team ID"), d.teamID, true));
    }
    lines.push_back(line(QStringLiteral("desktopID"), text("inspector.security.desktopID", "Desktop ID"), orDash(d.bundleID), true));
    lines.push_back(line(QStringLiteral("capabilities"), capabilitiesLabel, orDash(capabilities), false));
    lines.push_back(line(QStringLiteral("origin"), text("inspector.security.origin", "Origin"), orDash(d.gatekeeperOrigin), false));
    lines.push_back(line(QStringLiteral("sandbox"), text("inspector.security.sandbox", "Sandboxed"), yesNo(d.sandbox), false));
    lines.push_back(line(QStringLiteral("noNewPrivs"), text("inspector.security.noNewPrivs", "No new privileges"),
                         yesNo(d.hardenedRuntime), false));
    lines.push_back(line(QStringLiteral("architecture"), text("inspector.overview.architecture", "Architecture"),
                         orDash(d.architecture), true));
    // This row appears only when the flag is set, while the sandbox and noNewPrivs rows above
    // always state yes or no.
    if (d.rosettaTranslated) {
        lines.push_back(line(QStringLiteral("emulated"), text("inspector.security.emulated", "Emulated"),
                             text("inspector.security.emulatedValue", "under binary translation"), false));
    }
    return lines;
}

// An address that is the dash returns at once, so neither a port nor the approximate mark is
// attached to a missing address.
QString formatNetworkAddress(const QString &address, uint16_t port, bool approximate) {
    if (address == kDash) {
        return kDash;
    }
    QString out = approximate ? core::ApproximateFormat::mark(address) : address;
    // Port 0 counts as no port: port 443 adds ":443" after the address, port 0 adds nothing.
    if (port != 0) {
        out += QLatin1Char(':') + QString::number(port);
    }
    return out;
}

InspectorLines socketLines(const std::vector<core::NetworkEndpointRow> &rows) {
    InspectorLines lines;
    const std::size_t shown = std::min(rows.size(), displayCap);
    lines.reserve(shown);
    QHash<QString, int> seen;
    for (std::size_t i = 0; i < shown; ++i) {
        const core::NetworkEndpointRow &row = rows[i];
        const QString identity = row.proto + QLatin1Char('|') + row.id();
        // Counts rows alike in protocol and id. The number follows the input order, so such rows
        // trade keys when they trade places.
        const int occurrence = seen[identity]++;
        const QString value = formatNetworkAddress(row.localAddress, row.localPort, row.localAddressApproximate) +
                              QStringLiteral(" \u2192 ") +
                              formatNetworkAddress(row.remoteAddress, row.remotePort, row.remoteAddressApproximate) +
                              QStringLiteral(" (") + row.state + QLatin1Char(')');
        // The key is concatenated, so a percent sign followed by a digit inside the identity
        // cannot be taken for an arg() placeholder.
        lines.push_back(line(identity + QLatin1Char('#') + QString::number(occurrence), row.proto, value, true));
    }
    return lines;
}

QString throughputStatusText(core::NetworkThroughputStatus status) {
    switch (status) {
    case core::NetworkThroughputStatus::disabled:
        return text("inspector.network.throughput.disabled", "Network throughput is turned off.");
    case core::NetworkThroughputStatus::unavailableMissingNettop:
        return text("inspector.network.throughput.unavailable", "The network statistics tool is not installed.");
    case core::NetworkThroughputStatus::unavailableCommandFailed:
        return text("inspector.network.throughput.commandFailed", "The network statistics tool failed.");
    case core::NetworkThroughputStatus::unavailableParseFailed:
        return text("inspector.network.throughput.parseFailed", "The network statistics could not be read.");
    case core::NetworkThroughputStatus::throttled:
        return text("inspector.network.throughput.throttled", "Network sampling is paused for a moment.");
    // Nothing needs explaining while sampling works, so the result is empty; ownThroughput handles
    // active itself before it would call this function.
    case core::NetworkThroughputStatus::active:
        break;
    }
    return QString();
}

// The order of the tests is the rule: an ended process shows its end even when a sample is at
// hand, and a sample is shown even when the status is not active. Only without both does the
// status decide.
Throughput ownThroughput(bool ended, const std::optional<core::ProcessNetworkMetrics> &metrics,
                         core::NetworkThroughputStatus status) {
    Throughput out;
    // Appends to `out` by reference, so it must not outlive this call. One flag covers both rates:
    // they are marked together or not at all.
    auto rates = [&](double receive, double send, bool approximate) {
        auto rate = [approximate](double value) {
            const QString t = core::NetworkByteFormat::rateString(value);
            return approximate ? core::ApproximateFormat::mark(t) : t;
        };
        out.lines.push_back(line(QStringLiteral("receiveRate"), text("inspector.network.receiveRate", "Receiving"), rate(receive), true));
        out.lines.push_back(line(QStringLiteral("sendRate"), text("inspector.network.sendRate", "Sending"), rate(send), true));
    };
    if (ended) {
        out.statusLine = text("inspector.network.terminated", "The process has ended.");
    } else if (metrics) {
        rates(metrics->receivedBytesPerSecond, metrics->sentBytesPerSecond, metrics->approximate);
        out.lines.push_back(line(QStringLiteral("totalReceived"), text("inspector.network.totalReceived", "Received"),
                                 core::MemoryByteFormat::string(metrics->totalReceivedBytes), true));
        out.lines.push_back(line(QStringLiteral("totalSent"), text("inspector.network.totalSent", "Sent"),
                                 core::MemoryByteFormat::string(metrics->totalSentBytes), true));
    } else if (status == core::NetworkThroughputStatus::active) {
        // Sampling is active but there is no sample for this process, so both rates read as zero.
        // The totals are left out, since nothing here supplies them.
        rates(0, 0, false);
    } else {
        // The status cannot be active here, so the empty text for that case never becomes the
        // status line.
        out.statusLine = throughputStatusText(status);
    }
    return out;
}

// Gives both rows even at zero, and with no approximate mark, as no such flag is passed in. The
// keys differ from those of the process's own rates, so both sets can share a list.
InspectorLines treeThroughputLines(double inRate, double outRate) {
    return {
        line(QStringLiteral("treeNetIn"), text("tree.column.treeNetIn", "Tree In"), core::NetworkByteFormat::rateString(inRate), true),
        line(QStringLiteral("treeNetOut"), text("tree.column.treeNetOut", "Tree Out"), core::NetworkByteFormat::rateString(outRate), true),
    };
}

}  // namespace quillmoor::appkit::InspectorTabContent
