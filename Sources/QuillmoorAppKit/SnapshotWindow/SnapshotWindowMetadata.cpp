/*
 * Looks up the snapshot window's texts by key in the given locale and puts title and path on a
 * widget.
 */
#include "SnapshotWindow/SnapshotWindowMetadata.h"

#include <QWidget>

#include "Localization/CoreL10n.h"

namespace quillmoor::appkit {

QString SnapshotWindowMetadata::titleFor(const QString &snapshotName, const QLocale &locale) {
    return core::CoreL10n::formatted(QStringLiteral("snapshot.window.title"), locale, {snapshotName});
}

QString SnapshotWindowMetadata::groupTitle(const QLocale &locale) {
    return core::CoreL10n::string(QStringLiteral("snapshot.window.groupTitle"), locale);
}

void SnapshotWindowMetadata::apply(QWidget &window) const {
    window.setWindowTitle(title);
    window.setAccessibleName(title);
    // Qt builds a title from this path only while no window title is set.
    window.setWindowFilePath(documentPath.value_or(QString()));
}

}  // namespace quillmoor::appkit
