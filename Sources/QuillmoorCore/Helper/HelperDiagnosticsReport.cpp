/*
 * Renders the report's fields as titled sections of label and value lines in a fixed order. It
 * reads just what the struct already holds and does not contact the helper, so the text is as
 * current as the moment the fields were filled in. Optional fields decide which lines appear, and
 * the last section depends on whether the helper's own report arrived.
 */
#include "Helper/HelperDiagnosticsReport.h"

#include "Support/IsoDate.h"

namespace quillmoor::core {
namespace {

QString yesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }
QString date(const QDateTime &instant) { return IsoDate::format(instant, IsoDate::Precision::milliseconds); }

}  // namespace

// Gathers the lines first and joins them once, so an empty QString in the list becomes the blank
// line between two sections.
QString HelperDiagnosticsReport::plainText() const {
    QStringList lines;
    lines << QStringLiteral("Quillmoor Explorer \u2014 Helper Diagnostics") << QStringLiteral("Generated: ") + date(generatedAt)
          << QString() << QStringLiteral("[App]") << QStringLiteral("Bundle: ") + appBundlePath
          << QStringLiteral("Bundle ID: ") + appBundleID << QStringLiteral("App version: ") + appVersion
          << QStringLiteral("Expected helper version: ") + expectedHelperVersion << QString()
          << QStringLiteral("[Helper status]") << QStringLiteral("Status: ") + statusMessage
          << QStringLiteral("Registration: ") + daemonStatusLabel << QStringLiteral("Installed: ") + yesNo(isInstalled)
          << QStringLiteral("Reachable: ") + yesNo(isReachable);
    // An absent version drops the line, so a reader can tell "not known" from an empty value.
    if (installedHelperVersion) lines << QStringLiteral("Helper version: ") + *installedHelperVersion;
    lines << QStringLiteral("Version mismatch: ") + yesNo(versionMismatch)
          << QStringLiteral("Needs system approval: ") + yesNo(needsSystemApproval);
    if (lastError && !lastError->isEmpty()) lines << QStringLiteral("Last error: ") + *lastError;
    lines << QString() << QStringLiteral("[Install paths]") << QStringLiteral("Tool: ") + helperToolPath
          << QStringLiteral("Service unit: ") + serviceUnitPath
          << (missingInstallArtifacts.isEmpty()
                  ? QStringLiteral("Embedded install artifacts: present")
                  : QStringLiteral("Missing embedded artifacts: ") + missingInstallArtifacts.join(QStringLiteral(", ")));
    // Three cases: the helper's own report is printed, a reachable helper without one gets a
    // single explanatory line, and an unreachable one gets no daemon section.
    if (remoteDiagnostics) {
        lines << QString() << QStringLiteral("[Helper daemon]")
              << QStringLiteral("Reported version: ") + remoteDiagnostics->toolVersion
              << QStringLiteral("Recent log entries: ") + QString::number(remoteDiagnostics->logEntries.size());
        for (const HelperLog::Entry &entry : remoteDiagnostics->logEntries) {
            // One arg call with four values fills the markers in a single pass, so a "%1" inside a
            // log message is printed as it stands; chained calls would substitute into it.
            lines << QStringLiteral("%1 [%2] %3: %4")
                         .arg(date(entry.timestamp), AppLog::rawValue(entry.level), entry.category, entry.message);
        }
    } else if (isReachable) {
        lines << QString() << QStringLiteral("[Helper daemon]") << QStringLiteral("Reachable but remote diagnostics unavailable.");
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillmoor::core
