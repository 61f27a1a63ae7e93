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

private:
    Defaults defaults_;
    std::function<QString()> installedMarketingVersion_;
};

}  // namespace quillmoor::core
