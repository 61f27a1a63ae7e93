/*
 * Maps the update channel to and from its stored text, to the updater's set of channel names, and
 * picks one from the form of the installed version.
 */
#include "Persistence/AppUpdateChannel.h"

#include <QRegularExpression>

namespace quillmoor::core {

QString AppUpdateChannels::rawValue(AppUpdateChannel channel) {
    return channel == AppUpdateChannel::beta ? QStringLiteral("beta") : QStringLiteral("stable");
}

std::optional<AppUpdateChannel> AppUpdateChannels::fromRawValue(const QString &raw) {
    for (AppUpdateChannel channel : allCases) {
        // Compares with rawValue, so the two directions cannot drift apart. Case counts: "Beta" is
        // not found.
        if (raw == rawValue(channel)) return channel;
    }
    return std::nullopt;
}

AppUpdateChannel AppUpdateChannels::decoded(const std::optional<QString> &raw) {
    return raw && *raw == QLatin1String("beta") ? AppUpdateChannel::beta : AppUpdateChannel::stable;
}

QSet<QString> AppUpdateChannels::updaterAllowedChannels(AppUpdateChannel channel) {
    // Stable yields an empty set, not one holding "stable".
    if (channel == AppUpdateChannel::beta) return {QStringLiteral("beta")};
    return {};
}

bool AppUpdateChannels::isPrereleaseMarketingVersion(const QString &version) {
    // ASCII digits only (\d would take other scripts' digits); \z so a trailing line break is no version.
    static const QRegularExpression prerelease(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+(-beta\\.[0-9]+|-rc\\.[0-9]+)\\z"));
    return prerelease.match(version).hasMatch();
}

// "2.0.0-rc.1" gives beta; "2.0.0" gives stable, and so does text that is no version at all, an
// empty one included.
AppUpdateChannel AppUpdateChannels::defaultForInstalledVersion(const QString &version) {
    return isPrereleaseMarketingVersion(version) ? AppUpdateChannel::beta : AppUpdateChannel::stable;
}

}  // namespace quillmoor::core
