// The update channel the user follows, and the rule that picks it from the installed version.
#pragma once

#include <QString>
#include <QSet>
#include <array>
#include <optional>

namespace quillmoor::core {

enum class AppUpdateChannel { stable, beta };

struct AppUpdateChannels {
    static constexpr std::array<AppUpdateChannel, 2> allCases{AppUpdateChannel::stable, AppUpdateChannel::beta};

    static QString rawValue(AppUpdateChannel channel);
    // Only "stable" and "beta".
    static std::optional<AppUpdateChannel> fromRawValue(const QString &raw);
    // "beta" exactly gives beta; absent and every other text give stable.
    static AppUpdateChannel decoded(const std::optional<QString> &raw);
    static QSet<QString> updaterAllowedChannels(AppUpdateChannel channel);

    // "1.5.1-beta.6" and "2.0.0-rc.1" are pre-releases; "1.5.1", "1.5.1-beta" and "1.5" are not.
    static bool isPrereleaseMarketingVersion(const QString &version);
    static AppUpdateChannel defaultForInstalledVersion(const QString &version);
};

}  // namespace quillmoor::core
