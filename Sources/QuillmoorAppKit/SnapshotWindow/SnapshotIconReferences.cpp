/*
 * Clears a row's icon reference unless its text is a local file URL below the given folder; the
 * row itself stays.
 */
#include "SnapshotWindow/SnapshotIconReferences.h"

#include <QDir>
#include <QUrl>

namespace quillmoor::appkit {

bool isIconReferenceInFolder(const QString &iconURI, const QString &folder) {
    // Cleaning drops a trailing slash, and the prefix test adds one back: for /a/icons, the path
    // /a/icons-old/x.png does not match.
    const QString root = QDir::cleanPath(folder);
    // An empty folder is not absolute, so it accepts nothing.
    if (!QDir::isAbsolutePath(root) || root == QLatin1String("/")) return false;
    const QUrl url(iconURI, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty()) return false;
    const QString path = url.toLocalFile();
    // Compared cleaned, so "..", "." and doubled slashes cannot step out of the folder.
    return QDir::isAbsolutePath(path) && QDir::cleanPath(path).startsWith(root + QLatin1Char('/'));
}

core::SavedTreeSnapshot withIconReferencesInFolder(core::SavedTreeSnapshot snapshot, const QString &folder) {
    for (core::ProcessSummary &row : snapshot.processes) {
        if (row.iconURI && !isIconReferenceInFolder(*row.iconURI, folder)) row.iconURI.reset();
    }
    return snapshot;
}

}  // namespace quillmoor::appkit
