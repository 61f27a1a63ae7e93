// Recent documents in QSettings.
#include "Coordinator/Presentation/RecentDocuments.h"

#include <QSettings>

#include "Logging/LogCategories.h"
#include "Support/FileJobs.h"

namespace quillmoor::appkit {

SettingsRecentDocuments::SettingsRecentDocuments() : SettingsRecentDocuments(QSettings().fileName()) {}

SettingsRecentDocuments::SettingsRecentDocuments(QString fileName) : fileName_(std::move(fileName)) {}

void SettingsRecentDocuments::noteDocument(const QString &path) {
    // The settings file is read and written whole, on the file worker in the file's own lane (the
    // preferences are written there too, so the two never interleave).
    core::FileJobs::postWrite(fileName_, [fileName = fileName_, path] { note(fileName, path); });
}

void SettingsRecentDocuments::note(const QString &fileName, const QString &path) {
    QStringList list = SettingsRecentDocuments(fileName).documents();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > capacity) list.removeLast();
    QSettings settings(fileName, QSettings::NativeFormat);
    settings.setValue(key, list);
    // Syncing now is what tells whether the list reached the file; the document itself is unaffected.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(core::lcDocuments).noquote()
            << QStringLiteral("%1 could not be noted among the recent documents in %2 (%3)")
                   .arg(path, fileName,
                        settings.status() == QSettings::FormatError ? QStringLiteral("format error")
                                                                    : QStringLiteral("access error"));
    }
}

QStringList SettingsRecentDocuments::documents() const {
    return QSettings(fileName_, QSettings::NativeFormat).value(key).toStringList();
}

}  // namespace quillmoor::appkit
