// The helper part of the diagnostics the user copies or saves: what the application knows about the
// helper, joined with the helper's own report when it answered.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "Helper/HelperRemoteDiagnostics.h"

namespace quillmoor::core {

struct HelperDiagnosticsReport {
    QDateTime generatedAt;
    QString appBundlePath;  // the application's executable
    QString appBundleID;
    QString appVersion;
    QString expectedHelperVersion;
    std::optional<QString> installedHelperVersion;  // what the last ping said
    QString statusMessage;
    QString daemonStatusLabel;
    bool isInstalled = false;
    bool isReachable = false;
    bool versionMismatch = false;
    bool needsSystemApproval = false;
    std::optional<QString> lastError;
    QString helperToolPath;   // the installed helper executable
    QString serviceUnitPath;  // the installed systemd socket unit
    QStringList missingInstallArtifacts;
    std::optional<HelperRemoteDiagnostics> remoteDiagnostics;

    // Lines joined by "\n", no newline after the last; dates in ISO 8601 UTC with milliseconds.
    QString plainText() const;
};

}  // namespace quillmoor::core
