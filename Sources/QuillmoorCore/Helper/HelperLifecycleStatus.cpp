/*
 * Translates what the service manager says about the helper's unit into a registration state, and
 * that state into localized text. registration does the first step; the label and message
 * functions do the second, using the reachability and version the caller passes in. Everything
 * here is computed from the arguments, with no state kept between calls.
 */
#include "Helper/HelperLifecycleStatus.h"

#include "Localization/CoreL10n.h"
#include "Localization/LocalizedText.h"

namespace quillmoor::core {

// The kind is settled first, because the unit file's word is looked at only for a loaded unit.
// Words are compared exactly, and one not listed, such as "masked", ends as unknown with the
// quoted word as its reason.
HelperRegistrationReading HelperLifecycleStatus::registration(const HelperUnitStatus &status) {
    using State = HelperDaemonRegistrationState;
    switch (status.kind) {
    case HelperUnitStatus::Kind::missing: return {State::notFound, {}};
    case HelperUnitStatus::Kind::unreadable: return {State::unknown, status.error};
    case HelperUnitStatus::Kind::loaded: break;
    }
    const QString &word = status.unitFileState;
    if (word == QLatin1String("enabled") || word == QLatin1String("enabled-runtime")) return {State::enabled, {}};
    if (word == QLatin1String("disabled")) return {State::notRegistered, {}};
    return {State::unknown, QStringLiteral("unit file state \u201c%1\u201d").arg(word)};
}

// An unreachable helper or an unknown version is not a mismatch. The strings are compared whole,
// not as numbers, so "3" and "3.0" differ.
bool HelperLifecycleStatus::versionMismatch(bool reachable, const std::optional<QString> &installedVersion,
                                            const QString &expectedVersion) {
    return reachable && installedVersion && *installedVersion != expectedVersion;
}

// The first match wins, and reachability comes first: a helper that answers is reported as active
// or mismatched even when its unit is not registered. Approval is tested before `registered`, so a
// registered helper awaiting approval shows the approval text.
QString HelperLifecycleStatus::statusMessage(bool registered, HelperDaemonRegistrationState state, bool reachable,
                                             const std::optional<QString> &installedVersion,
                                             const QString &expectedVersion, const QLocale &locale) {
    if (reachable) {
        return text(versionMismatch(reachable, installedVersion, expectedVersion) ? "helper.status.versionMismatch"
                                                                                   : "helper.status.active",
                    locale);
    }
    if (state == HelperDaemonRegistrationState::requiresApproval) return text("helper.status.requiresApproval", locale);
    if (registered) return text("helper.status.registeredNotReachable", locale);
    return text("helper.status.missing", locale);
}

QString HelperLifecycleStatus::daemonStatusLabel(HelperDaemonRegistrationState state, const QLocale &locale) {
    switch (state) {
    case HelperDaemonRegistrationState::enabled: return text("helper.daemonStatus.enabled", locale);
    case HelperDaemonRegistrationState::requiresApproval: return text("helper.daemonStatus.requiresApproval", locale);
    case HelperDaemonRegistrationState::notRegistered: return text("helper.daemonStatus.notRegistered", locale);
    case HelperDaemonRegistrationState::notFound: return text("helper.daemonStatus.notFound", locale);
    case HelperDaemonRegistrationState::unknown: return text("helper.daemonStatus.unknown", locale);
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new state lacks a case.
    return text("helper.daemonStatus.unknown", locale);
}

// Only an unknown state that comes with a reason gets the longer text; the rest use the plain
// label.
QString HelperLifecycleStatus::daemonStatusLabel(const HelperRegistrationReading &reading, const QLocale &locale) {
    if (reading.state == HelperDaemonRegistrationState::unknown && !reading.unknownReason.isEmpty()) {
        return CoreL10n::formatted(QStringLiteral("helper.daemonStatus.unknownWithReason"), locale, {reading.unknownReason});
    }
    return daemonStatusLabel(reading.state, locale);
}

}  // namespace quillmoor::core
