// Recent documents in QSettings.
#include "Coordinator/Presentation/RecentDocuments.h"

#include <QSettings>

namespace quillmoor::appkit {

void SettingsRecentDocuments::noteDocument(const QString &path) {
    QStringList list = documents();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > capacity) list.removeLast();
    QSettings().setValue(key, list);
}

QStringList SettingsRecentDocuments::documents() const { return QSettings().value(key).toStringList(); }

}  // namespace quillmoor::appkit
