// Replacing a file's whole content so that readers see the old file or the new one, never a part, and a
// writer killed half-way leaves nothing behind in the folder for long.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmoor::core {

struct AtomicFileWrite {
    // The marker in the names of this writer's temporary files: "." + file name + marker + six characters.
    static constexpr const char *temporaryMarker = ".qlmwrite-";

    // Writes `bytes` to a temporary file in `path`'s folder, flushes it to disk and renames it over `path`.
    // The temporary has no name until the bytes are complete where the file system allows it (O_TMPFILE);
    // otherwise it is named and locked while written, and temporaries of writers that died are removed by the
    // next write to the folder. An existing file keeps its permissions; a symbolic link's target is replaced.
    // The errno of the failure, or nothing.
    static std::optional<int> write(const QString &path, const QByteArray &bytes);
    // Removes this user's temporaries in `folder` that no live writer holds; the count removed.
    static int removeStaleTemporaries(const QString &folder);
};

}  // namespace quillmoor::core
