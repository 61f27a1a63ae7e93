// A snapshot window's title and the document it represents. The snapshot's name only ever fills the
// title's argument: it is never read as a format.
#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class QWidget;

namespace quillmoor::appkit {

struct SnapshotWindowMetadata {
    QString title;
    std::optional<QString> documentPath;  // none for a snapshot saved in the preferences

    static QString titleFor(const QString &snapshotName, const QLocale &locale = QLocale());
    static QString groupTitle(const QLocale &locale = QLocale());
    // Sets the title and the represented file; no document clears the represented file.
    void apply(QWidget &window) const;
};

}  // namespace quillmoor::appkit
