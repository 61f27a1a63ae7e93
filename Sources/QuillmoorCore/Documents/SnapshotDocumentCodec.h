// Snapshot documents to JSON bytes and files and back, and the pieces a snapshot window is built from.
#pragma once

#include <QByteArray>
#include <QString>
#include <unordered_map>
#include <variant>

#include "Documents/QlmSnapshotDocument.h"
#include "Documents/SnapshotDocumentError.h"
#include "Snapshots/SavedTreeSnapshot.h"

namespace quillmoor::core {

// A failure of the file system or of the writer, passed on with its own text.
struct SnapshotFileError {
    enum class Kind { fileSystem, encoding };
    Kind kind = Kind::fileSystem;
    int code = 0;  // errno for the file system, 0 for the writer
    QString message;
    bool operator==(const SnapshotFileError &) const = default;
};

class SnapshotDocumentCodec {
public:
    // Files above this size are refused as malformed rather than read into memory. A real capture of tens of
    // thousands of processes stays well below it.
    static constexpr qint64 maxDocumentBytes = 32ll * 1024 * 1024;
    // A parsed JSON tree costs many times its text, so values and nesting are counted while parsing and a
    // document past either limit is refused before its tree grows further.
    static constexpr std::size_t maxJsonValues = 1'000'000;
    static constexpr int maxJsonDepth = 32;

    // Pretty-printed, keys sorted, "/" escaped; a non-finite figure is an encoding error.
    static std::variant<QByteArray, SnapshotFileError> encode(const QlmSnapshotDocument &document);
    // Texts longer than their bound are cut (SnapshotTextBounds), the cut marked with "…".
    static std::variant<QlmSnapshotDocument, SnapshotDocumentError> decode(const QByteArray &bytes);
    // Only a regular file is read; a missing or unreadable one is a file-system error. It blocks, so callers on
    // the GUI thread run it on a worker.
    static std::variant<QlmSnapshotDocument, SnapshotDocumentError, SnapshotFileError> decodeFile(const QString &path);
    // Atomic: a failure leaves any earlier file at `path` as it was.
    static std::optional<SnapshotFileError> write(const QlmSnapshotDocument &document, const QString &path);

    // A new saved snapshot (fresh id) of the capture's rows, name and capture time.
    static SavedTreeSnapshot savedTreeSnapshot(const QlmSnapshotDocument &document);
    // Entries naming a known state, later entries replacing earlier ones for the same identity.
    static std::unordered_map<ProcessIdentity, RowPresentationState> rowStates(const QlmSnapshotDocument &document);
};

}  // namespace quillmoor::core
