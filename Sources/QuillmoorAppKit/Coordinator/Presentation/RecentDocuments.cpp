// Recent documents in QSettings.
#include "Coordinator/Presentation/RecentDocuments.h"

#include <QSettings>

#include "Logging/LogCategories.h"

namespace quillmoor::appkit {

SettingsRecentDocuments::SettingsRecentDocuments() : SettingsRecentDocuments(QSettings().fileName()) {}

SettingsRecentDocuments::SettingsRecentDocuments(QString fileName) : fileName_(std::move(fileName)) {}

void SettingsRecentDocuments::noteDocument(const QString &path) {
    QStringList list = documents();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > capacity) list.removeLast();
    QSettings settings(fileName_, QSettings::NativeFormat);
    settings.setValue(key, list);
    // Syncing now is what tells whether the list reached the file; the document itself is unaffected.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(core::lcDocuments).noquote()
            << QStringLiteral("%1 could not be noted among the recent documents in %2 (%3)")
                   .arg(path, fileName_,
                        settings.status() == QSettings::FormatError ? QStringLiteral("format error")
                                                                    : QStringLiteral("access error"));
    }
}

QStringList SettingsRecentDocuments::documents() const {
    return QSettings(fileName_, QSettings::NativeFormat).value(key).toStringList();
}

}  // namespace quillmoor::appkit
