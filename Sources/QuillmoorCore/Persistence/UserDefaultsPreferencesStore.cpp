#include "Persistence/UserDefaultsPreferencesStore.h"

#include <QFile>

#include <sys/stat.h>

#include "Logging/AppLog.h"
#include "Persistence/SettingsSaveLeftovers.h"
#include "Support/AppVersion.h"

namespace quillmoor::core {

namespace {

const QString logCategory = QStringLiteral("preferences");

std::optional<QByteArray> storedText(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    return std::nullopt;
}

// An earlier kept record may hold data the user still wants back: a different one goes to the next free key,
// the same one is not kept twice. Returns the key that holds it.
QString keepAside(QSettings &settings, const QVariant &kept) {
    for (int n = 1;; ++n) {
        const QString keptKey = UserDefaultsPreferencesStore::unreadableKeyAt(n);
        const QVariant existing = settings.value(keptKey);
        if (!existing.isValid()) {
            settings.setValue(keptKey, kept);
            settings.sync();
            return keptKey;
        }
        if (existing == kept) return keptKey;
    }
}

// Tells one version of a file from the next: a write replaces the file or at least touches it.
struct FileVersion {
    ino_t inode = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileVersion &) const = default;
};

std::optional<FileVersion> fileVersion(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileVersion{info.st_ino, int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A save killed half-way leaves Qt's temporary beside the settings file; the next load or save takes it away.
void removeSaveLeftovers(const QString &fileName) {
    if (const int removed = SettingsSaveLeftovers::remove(fileName); removed > 0) {
        AppLog::info(logCategory, QStringLiteral("Removed %1 temporary file(s) left by an interrupted save of %2")
                                      .arg(QString::number(removed), fileName));
    }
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

    removeSaveLeftovers(defaults_.fileName);
    QSettings settings(defaults_.fileName, defaults_.format);
    const QVariant stored = settings.value(key);
    // The status is known once a value was asked for. What was read is used; a line QSettings could not
    // parse is gone once the file is next written.
    if (settings.status() != QSettings::NoError) {
        AppLog::warning(logCategory, QStringLiteral("The settings file %1 could not be read whole (%2)")
                                         .arg(defaults_.fileName,
                                              settings.status() == QSettings::FormatError ? QStringLiteral("format error")
                                                                                          : QStringLiteral("access error")));
    }
    if (!stored.isValid()) return fallback;
    const auto text = storedText(stored);
    if (!text) {
        // A hand-edited line can read as another type (an unquoted record with commas is a string list);
        // it is still the user's data, so it is kept like unreadable text.
        const QString keptKey = keepAside(settings, stored);
        AppLog::warning(logCategory, QStringLiteral("Stored preferences are not text (%1); defaults are used and the "
                                                    "stored value is kept under %2")
                                         .arg(QString::fromLatin1(stored.metaType().name()), keptKey));
        return fallback;
    }

    auto decoded = decodeText(*text, installChannel);
    if (!decoded) {
        // Keep the user's pins, filters and snapshots recoverable: the next save replaces the record.
        const QString keptKey = keepAside(settings, QString::fromUtf8(*text));
        AppLog::warning(logCategory, QStringLiteral("Stored preferences could not be read (%1); defaults are used and "
                                                    "the stored text is kept under %2")
                                         .arg(QString::fromStdString(decoded.error), keptKey));
        return fallback;
    }
    return std::move(*decoded.value);
}

JsonResult<AppPreferences> UserDefaultsPreferencesStore::decodeText(const QByteArray &text,
                                                                    AppUpdateChannel installChannel) {
    const nlohmann::json parsed = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (parsed.is_discarded()) return {std::nullopt, "not valid JSON"};
    auto decoded = decodeJson<AppPreferences>(parsed);
    if (decoded && !parsed.contains("updateChannel")) decoded.value->updateChannel = installChannel;
    return decoded;
}

JsonResult<std::string> UserDefaultsPreferencesStore::encodeText(const AppPreferences &preferences) {
    const auto encoded = encodeJson(preferences);
    if (!encoded) return {std::nullopt, encoded.error};
    try {
        return {encoded.value->dump(), {}};
    } catch (const std::exception &e) {
        return {std::nullopt, e.what()};
    }
}

void UserDefaultsPreferencesStore::save(const AppPreferences &preferences) {
    const auto text = encodeText(preferences);
    if (!text) {
        AppLog::error(logCategory, QStringLiteral("Preferences were not saved: %1").arg(QString::fromStdString(text.error)));
        return;
    }
    removeSaveLeftovers(defaults_.fileName);
    QSettings settings(defaults_.fileName, defaults_.format);
    settings.value(key);  // reads the file, so a format error in it shows before the write
    const bool parsed = settings.status() == QSettings::NoError;
    const std::optional<FileVersion> before = fileVersion(defaults_.fileName);
    settings.setValue(key, QString::fromStdString(*text.value));
    // The settings file is replaced atomically on sync; syncing now is what tells us whether it worked.
    settings.sync();
    // QSettings keeps the first error it met as its status, so after a format error in the file only a new
    // version of the file tells that the write went through.
    const bool saved = parsed ? settings.status() == QSettings::NoError : fileVersion(defaults_.fileName) != before;
    if (!saved) {
        AppLog::error(logCategory, QStringLiteral("Preferences could not be written to %1").arg(defaults_.fileName));
    }
}

}  // namespace quillmoor::core
