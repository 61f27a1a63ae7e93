// Keeps the preferences record as one JSON text under "qlm.preferences" in the user's settings file.
#pragma once

#include <QSettings>
#include <QString>
#include <functional>

#include "Persistence/PreferencesStoring.h"

namespace quillmoor::core {

class UserDefaultsPreferencesStore final : public PreferencesStoring {
public:
    // Which settings file to use; every load and save opens it afresh, so two stores see each other's saves.
    struct Defaults {
        QString fileName;
        QSettings::Format format = QSettings::NativeFormat;
        static Defaults standard();
    };

    static inline const QString key = QStringLiteral("qlm.preferences");
    // A record that could not be read is copied here before anything can overwrite it.
    static inline const QString unreadableKey = QStringLiteral("qlm.preferences.unreadable");
    // Where the n-th distinct unreadable record is kept: unreadableKey itself, then "<unreadableKey>.2", ...
    static QString unreadableKeyAt(int n);

    // Without a version function the build's own version is used. It may be called from any thread.
    explicit UserDefaultsPreferencesStore(Defaults defaults = Defaults::standard(),
                                          std::function<QString()> installedMarketingVersion = {});

    AppPreferences load() override;
    void save(const AppPreferences &preferences) override;

    // The stored text to a record and back, without the settings file: a record without an update channel
    // takes `installChannel`.
    static JsonResult<AppPreferences> decodeText(const QByteArray &text, AppUpdateChannel installChannel);
    static JsonResult<std::string> encodeText(const AppPreferences &preferences);

private:
    Defaults defaults_;
    std::function<QString()> installedMarketingVersion_;
};

}  // namespace quillmoor::core
