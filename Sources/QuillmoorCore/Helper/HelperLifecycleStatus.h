// The helper's registration with the service manager and the texts the interface shows for it.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

#include "Helper/HelperUnitControl.h"

namespace quillmoor::core {

enum class HelperDaemonRegistrationState { enabled, requiresApproval, notRegistered, notFound, unknown };

struct HelperRegistrationReading {
    HelperDaemonRegistrationState state = HelperDaemonRegistrationState::unknown;
    QString unknownReason;  // why the state is unknown: the service manager's error, or its odd word

    bool operator==(const HelperRegistrationReading &) const = default;
};

class HelperLifecycleStatus {
public:
    // Enabled units count as registered, disabled ones as not; a unit systemd cannot find means the
    // package is not installed. Anything else (masked, static, an error) is unknown, with the reason.
    static HelperRegistrationReading registration(const HelperUnitStatus &status);

    static bool versionMismatch(bool reachable, const std::optional<QString> &installedVersion,
                                const QString &expectedVersion);
    static QString statusMessage(bool registered, HelperDaemonRegistrationState state, bool reachable,
                                 const std::optional<QString> &installedVersion, const QString &expectedVersion,
                                 const QLocale &locale);
    static QString daemonStatusLabel(HelperDaemonRegistrationState state, const QLocale &locale);
    // The label, with the reason of an unknown state after it.
    static QString daemonStatusLabel(const HelperRegistrationReading &reading, const QLocale &locale);
};

}  // namespace quillmoor::core
