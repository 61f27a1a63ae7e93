#include "Persistence/UserDefaultsPreferencesStore.h"

#include "Logging/AppLog.h"
#include "Support/AppVersion.h"

namespace quillmoor::core {

namespace {

const QString logCategory = QStringLiteral("preferences");

std::optional<QByteArray> storedText(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    return std::nullopt;
}

}  // namespace

QString UserDefaultsPreferencesStore::unreadableKeyAt(int n) {
    return n <= 1 ? unreadableKey : unreadableKey + QLatin1Char('.') + QString::number(n);
}

UserDefaultsPreferencesStore::Defaults UserDefaultsPreferencesStore::Defaults::standard() {
    return {QSettings().fileName(), QSettings::NativeFormat};
}

UserDefaultsPreferencesStore::UserDefaultsPreferencesStore(Defaults defaults,
                                                           std::function<QString()> installedMarketingVersion)
    : defaults_(std::move(defaults)), installedMarketingVersion_(std::move(installedMarketingVersion)) {
    if (!installedMarketingVersion_) installedMarketingVersion_ = [] { return appVersion(); };
}

AppPreferences UserDefaultsPreferencesStore::load() {
    const AppUpdateChannel installChannel = AppUpdateChannels::defaultForInstalledVersion(installedMarketingVersion_());
    AppPreferences fallback = AppPreferences::defaults();
    fallback.updateChannel = installChannel;

    QSettings settings(defaults_.fileName, defaults_.format);
    const auto text = storedText(settings.value(key));
    if (!text) return fallback;

    const nlohmann::json parsed = nlohmann::json::parse(text->constData(), text->constData() + text->size(), nullptr, false);
    auto decoded = parsed.is_discarded() ? JsonResult<AppPreferences>{std::nullopt, "not valid JSON"}
                                         : decodeJson<AppPreferences>(parsed);
    if (!decoded) {
        // Keep the user's pins, filters and snapshots recoverable: the next save replaces the record.
        const QString kept = QString::fromUtf8(*text);
        // An earlier kept record may hold data the user still wants back: a different one goes to the next free key.
        QString keptKey;
        for (int n = 1;; ++n) {
            keptKey = unreadableKeyAt(n);
            const QVariant existing = settings.value(keptKey);
            if (!existing.isValid()) {
                settings.setValue(keptKey, kept);
                settings.sync();
                break;
            }
            if (existing.toString() == kept) break;
        }
        AppLog::warning(logCategory, QStringLiteral("Stored preferences could not be read (%1); defaults are used and "
                                                    "the stored text is kept under %2")
                                         .arg(QString::fromStdString(decoded.error), keptKey));
        return fallback;
    }
    AppPreferences record = std::move(*decoded.value);
    if (!parsed.contains("updateChannel")) record.updateChannel = installChannel;
    return record;
}

void UserDefaultsPreferencesStore::save(const AppPreferences &preferences) {
    const auto encoded = encodeJson(preferences);
    if (!encoded) {
        AppLog::error(logCategory, QStringLiteral("Preferences were not saved: %1").arg(QString::fromStdString(encoded.error)));
        return;
    }
    std::string text;
    try {
        text = encoded.value->dump();
    } catch (const std::exception &e) {
        AppLog::error(logCategory, QStringLiteral("Preferences were not saved: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QSettings settings(defaults_.fileName, defaults_.format);
    settings.setValue(key, QString::fromStdString(text));
    // The settings file is replaced atomically on sync; syncing now is what tells us whether it worked.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        AppLog::error(logCategory, QStringLiteral("Preferences could not be written to %1").arg(defaults_.fileName));
    }
}

}  // namespace quillmoor::core
