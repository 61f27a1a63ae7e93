#include "Automation/ExportFileName.h"

#include "Documents/QlmSnapshotDocument.h"

namespace quillmoor::appkit::ExportFileName {

namespace {
// Well below the 255-byte limit of common file systems, leaving room for the extension.
constexpr qsizetype kMaxBaseLength = 120;
}  // namespace

QString sanitized(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || control) {
            out.append(QLatin1Char('-'));
        } else {
            out.append(c);
        }
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    if (out.size() > kMaxBaseLength) {
        out.truncate(kMaxBaseLength);
        // Never leave half of a surrogate pair behind.
        if (out.back().isHighSurrogate()) {
            out.chop(1);
        }
    }
    out = out.trimmed();
    return out.isEmpty() ? QString::fromLatin1(kFallbackName) : out;
}

QString snapshotFileName(const QString &captureName) {
    return sanitized(captureName) + QLatin1Char('.') + QLatin1String(core::QlmSnapshotDocument::fileExtension);
}

}  // namespace quillmoor::appkit::ExportFileName
