// A file name made from a capture or snapshot name, which the user or a document chose: it never holds
// a path separator or a control character, never starts with a dot and is never empty.
#pragma once

#include <QString>

namespace quillmoor::appkit::ExportFileName {

inline constexpr const char *kFallbackName = "Process Tree";

// The cleaned base name, without extension.
QString sanitized(const QString &name);
// The cleaned name followed by ".qlmsnapshot".
QString snapshotFileName(const QString &captureName);

}  // namespace quillmoor::appkit::ExportFileName
