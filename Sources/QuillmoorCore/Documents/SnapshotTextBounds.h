// The longest texts a snapshot document may bring into the application. A document is outside input: a
// single megabyte-long name would otherwise be laid out and elided on every paint of every view showing it.
#pragma once

#include <QString>

#include "Documents/QlmSnapshotDocument.h"

namespace quillmoor::core {

struct SnapshotTextBounds {
    // Process names come from a file name (NAME_MAX bytes) or the kernel's short command name; the margin
    // covers a "(deleted)" mark and the like.
    static constexpr qsizetype maxNameLength = 1024;
    // Executable, bundle and icon paths: PATH_MAX bytes plus a scheme.
    static constexpr qsizetype maxPathLength = 8192;
    // Every other text: capture name, versions, host, architecture, row presentation.
    static constexpr qsizetype maxOtherTextLength = 4096;

    // `text` when it fits `limit`, otherwise its start with "…" as its last character, `limit` long at most;
    // a surrogate pair is never split.
    static QString cut(const QString &text, qsizetype limit);
    // Cuts every text of the document to its bound.
    static void apply(QlmSnapshotDocument &document);
};

}  // namespace quillmoor::core
