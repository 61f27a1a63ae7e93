// A preferences store over a settings file in a temporary folder.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "FakeProcTree.h"
#include "Persistence/UserDefaultsPreferencesStore.h"

namespace quillmoor::core::testing {

struct TempSettings {
    // Has to stay declared before fileName, whose initialiser reads dir.path(); members are
    // initialised in declaration order.
    quillmoor::testing::TempDir dir;
    QString fileName = QString::fromStdString(dir.path()) + QStringLiteral("/settings.conf");

    UserDefaultsPreferencesStore::Defaults defaults() const { return {fileName, QSettings::IniFormat}; }
    // Each call gives a new store over the same file. The version is captured by value, so the
    // lambda does not depend on the argument's lifetime.
    UserDefaultsPreferencesStore store(const QString &version = QStringLiteral("1.5.1")) const {
        return UserDefaultsPreferencesStore(defaults(), [version] { return version; });
    }
    void writeRaw(const QString &key, const QVariant &value) const {
        // A local QSettings writes its changes out when destroyed, so the value is in the file on
        // return.
        QSettings settings(fileName, QSettings::IniFormat);
        settings.setValue(key, value);
    }
    QVariant readRaw(const QString &key) const { return QSettings(fileName, QSettings::IniFormat).value(key); }
};

}  // namespace quillmoor::core::testing
